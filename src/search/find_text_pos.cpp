#include "search/search.h"

#include "app/scoutly.h"
#include "search/text_scanner.h"

int32_t FindTextPos(Scoutly& w, QByteArrayView searchText, QByteArrayView searched)
{
    // Folding keeps every length, so a position in the folded texts is the
    // position in the texts as given.
    const textsearch::Needle needle(searchText, w.MatchCaseCB.value());
    const int64_t hit = needle.findIn(searched.data(), static_cast<size_t>(searched.size()), 0, true);
    return hit < 0 ? 0 : static_cast<int32_t>(hit + 1);
}
