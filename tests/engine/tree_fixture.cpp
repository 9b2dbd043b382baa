#include "tree_fixture.h"

using engine::Folder;
using engine::Hold;

FolderTreeFixture::FolderTreeFixture()
{
    addStart("");
}

FolderTreeFixture::~FolderTreeFixture()
{
    for (const auto& [path, folder] : m_folders)
        delete folder;
}

Folder& FolderTreeFixture::addStart(const std::string& name)
{
    auto* start = new Folder(nullptr, 0, std::string());
    m_folders[name] = start;
    m_starts.push_back(start);
    return *start;
}

Folder& FolderTreeFixture::add(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string parentPath = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    Folder& parent = *m_folders.at(parentPath);
    const Hold hold(mutex);
    std::vector<Folder*>& children = parent.children.publish(hold);
    auto* child = new Folder(&parent, static_cast<uint32_t>(children.size()), name);
    children.push_back(child);
    m_folders[path] = child;
    return *child;
}

void FolderTreeFixture::giveRuns(Folder& folder, size_t runs)
{
    folder.found.segmentCount = runs;
    folder.found.segments = std::make_unique<std::atomic<engine::Segment*>[]>(runs);
}
