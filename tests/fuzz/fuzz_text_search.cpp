// The first-occurrence text search against the naive reference: in one
// buffer from any start, with the end still open, and through the chunked
// loop of the file search with a small chunk, so that occurrences fall
// across borders; and the work of the search held to a bound in proportion
// to the bytes. The input gives the case mode, the chunk size, the start, the
// search text, and the bytes to search.

#include "fuzz/fuzz_check.h"
#include "engine/text/text_scanner.h"
#include "support/reference_models.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool matchCase = input.ConsumeBool();
    const size_t chunk = input.ConsumeIntegralInRange<size_t>(1, 80);
    const size_t from = input.ConsumeIntegral<uint8_t>();
    const std::string text = input.ConsumeRandomLengthString(160);
    const std::string haystack = input.ConsumeRemainingBytesAsString();

    const textsearch::Needle needle(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                    matchCase);
    const QByteArrayView bytes(haystack.data(), static_cast<qsizetype>(haystack.size()));
    const QByteArrayView search(text.data(), static_cast<qsizetype>(text.size()));
    const int64_t expected = reference::firstOccurrence(bytes, search, matchCase);
    const std::string story = std::string(matchCase ? "match case" : "case-blind") + ", chunk " +
                              std::to_string(chunk) + ", from " + std::to_string(from) + "\ntext " +
                              fuzz::hex(search) + "\nhaystack " + fuzz::hex(bytes) + "\nexpected " +
                              std::to_string(expected);

    fuzz::check(needle.findIn(haystack.data(), haystack.size(), 0, true) == expected, "Needle::findIn",
                story);

    const int64_t expectedFrom =
        reference::firstOccurrence(bytes, search, matchCase, static_cast<int64_t>(from));
    fuzz::check(needle.findIn(haystack.data(), haystack.size(), from, true) == expectedFrom,
                "Needle::findIn from a start",
                story + "\nexpected from the start " + std::to_string(expectedFrom));
    // With more bytes to come, only a case-blind occurrence that ends at the
    // last byte waits for the next one.
    const bool open =
        !matchCase && expectedFrom >= 0 && static_cast<size_t>(expectedFrom) + text.size() == haystack.size();
    fuzz::check(needle.findIn(haystack.data(), haystack.size(), from, false) == (open ? -1 : expectedFrom),
                "Needle::findIn with the end open",
                story + "\nexpected from the start " + std::to_string(expectedFrom));

    // Every byte compared at most twice and skipped over at most once.
    textsearch::ScanWork work;
    needle.findIn(haystack.data(), haystack.size(), 0, true, &work);
    fuzz::check(
        work.compared <= 2 * haystack.size() && work.skipped <= haystack.size(),
        "Needle::findIn works in proportion to the bytes",
        story + "\ncompared " + std::to_string(work.compared) + ", skipped " + std::to_string(work.skipped));

    textsearch::ChunkBuffer buffer(chunk);
    const textsearch::FileResult chunked = textsearch::findFirstInBytes(bytes, needle, buffer);
    fuzz::check(chunked.offset == expected &&
                    chunked.outcome ==
                        (expected >= 0 ? textsearch::FileResult::Found : textsearch::FileResult::NotFound),
                "findFirstInBytes", story);
    return 0;
}
