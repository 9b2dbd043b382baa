#include "engine/text/file_search.h"

#include "engine/text/text_rules.h"
#include "platform/drive/file_error.h"

#include <new>

namespace engine {

FileSearch describeHit(platform::ReadOnlyFile& file, int64_t offset)
{
    FileSearch result;
    result.hitPosition = offset + 1;
    const int64_t start = foundTextStart(result.hitPosition);
    char window[FoundTextLength];
    const size_t got = file.readAt(window, sizeof window, start - 1);
    result.window = QByteArray(window, static_cast<qsizetype>(got));
    result.fileLength = file.size();
    result.identity = file.identity();
    result.version = file.version();
    result.found = true;
    return result;
}

std::unique_ptr<platform::ReadOnlyFile> openToSearch(const platform::Directory* directory,
                                                     const QString& dosPath, FileSearch& failed)
{
    try {
        auto file = std::make_unique<platform::ReadOnlyFile>(directory, dosPath);
        failed.status = file->status();
        if (file->isOpen())
            return file;
    } catch (const platform::FileError&) {
        failed.error = std::current_exception();
    } catch (const std::bad_alloc&) {
        failed.error = std::current_exception();
    }
    return nullptr;
}

FileSearch searchOpened(platform::ReadOnlyFile& file, const textsearch::Needle& needle,
                        textsearch::ChunkBuffer& buffer, const textsearch::BetweenChunks& betweenChunks)
{
    FileSearch result;
    try {
        const textsearch::FileResult found = textsearch::findFirstInFile(file, needle, buffer, betweenChunks);
        if (found.outcome == textsearch::FileResult::Found)
            return describeHit(file, found.offset);
    } catch (const platform::FileError&) {
        result.error = std::current_exception();
    } catch (const std::bad_alloc&) {
        result.error = std::current_exception();
    }
    result.identity = file.identity();
    result.version = file.version();
    return result;
}

FileSearcher::FileSearcher(QByteArrayView text) : m_caseBlind(text, false), m_matchCase(text, true) {}

FileSearch FileSearcher::search(const platform::Directory* directory, const QString& dosPath, bool matchCase,
                                const textsearch::BetweenChunks& betweenChunks)
{
    FileSearch result;
    const std::unique_ptr<platform::ReadOnlyFile> file = openToSearch(directory, dosPath, result);
    if (!file)
        return result;
    return searchOpened(*file, needle(matchCase), m_buffer, betweenChunks);
}

}  // namespace engine
