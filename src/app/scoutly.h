#pragma once

#include "platform/window/command_button.h"
#include "platform/drive/file_identity.h"
#include "platform/window/dir_list_box.h"
#include "platform/window/drive_list_box.h"
#include "platform/drive/file_access.h"
#include "platform/window/form.h"
#include "platform/window/label.h"
#include "platform/window/list_box.h"
#include "platform/window/ss_check.h"
#include "platform/window/ss_frame.h"
#include "platform/window/ss_option.h"
#include "platform/window/ss_panel.h"
#include "platform/window/text_box.h"
#include "platform/window/volume_watch.h"

#include <QString>

namespace engine {
class FileSearcher;
class ReadAhead;
}  // namespace engine
class WalkLevels;

// The main window. Its controls are declared here as the window's control
// table: container, name, caption, left, top, width and height in twips,
// and tab index. A container comes before the controls it holds.
class Scoutly : public platform::Form {
    Q_OBJECT
    using Edit = platform::TextBox::Kind;
    using Pick = platform::ListBox::Selection;

public:
    // Opens in the program's current directory, or in a start folder (a DOS
    // directory) where one is given.
    explicit Scoutly(const QString& startFolder = QString());

    // clang-format off
    platform::SSPanel      Panel3D      {*this,    "Panel3D",      {60, 60, 6960, 5280}, 0};
    platform::Label        FoundLbl     {Panel3D,  "FoundLbl",     "F&ound files :", {150, 2025, 1140, 240}, 11};
    platform::Label        SearchingLbl {Panel3D,  "SearchingLbl", "Searching:", {1425, 1725, 960, 240}, 12};
    platform::TextBox      SearchingTB  {Panel3D,  "SearchingTB",  Edit::Borderless, {1425, 2025, 5190, 240}, 5};
    platform::DirListBox   Dir2         {Panel3D,  "Dir2",         {150, 1650, 1095, 255}, 6};
    platform::ListBox      List1        {Panel3D,  "List1",        Pick::Extended, {150, 2295, 6630, 1785}, 10};
    platform::TextBox      TextTB       {Panel3D,  "TextTB",       Edit::MultiLine, {150, 2325, 6615, 1665}, 4};
    platform::SSPanel      FileInfo3DPan{Panel3D,  "FileInfo3DPan", {150, 4200, 6615, 315}, 1, platform::SSPanel::Bevel::Inset};
    platform::CommandButton FindBut     {Panel3D,  "FindBut",      "&Find", {120, 4725, 850, 390}, 9};
    platform::CommandButton StopBut     {Panel3D,  "StopBut",      "&Stop", {1080, 4725, 850, 390}, 8};
    platform::CommandButton CloseBut    {Panel3D,  "CloseBut",     "&Close", {2040, 4740, 850, 390}, 7};
    platform::CommandButton LaunchBut   {Panel3D,  "LaunchBut",    "Launch", {4020, 4740, 850, 390}, 3};
    platform::CommandButton DeleteBut   {Panel3D,  "DeleteBut",    "Delete", {4980, 4740, 850, 390}, 2};

    platform::SSFrame      Frame3D1     {*this,    "Frame3D1",     "Search for :", {225, 150, 2790, 1590}, 13};
    platform::SSOption     FilesOpt     {Frame3D1, "FilesOpt",     "Files", true, {120, 300, 765, 240}, 21};
    platform::SSOption     TextOpt      {Frame3D1, "TextOpt",      "Text", false, {120, 600, 765, 240}, 22};
    platform::SSCheck      MatchCaseCB  {Frame3D1, "MatchCaseCB",  "Match Case", {1125, 600, 1365, 240}, 20};
    platform::Label        SpecLbl      {Frame3D1, "SpecLbl",      "File Name :", {75, 900, 975, 195}, 15};
    platform::TextBox      SpecTB       {Frame3D1, "SpecTB",       Edit::SingleLine, {150, 1200, 2490, 285}, 14};

    platform::SSFrame      Frame3D2     {*this,    "Frame3D2",     "Search by :", {3075, 150, 3765, 1890}, 16};
    platform::SSOption     PathOpt      {Frame3D2, "PathOpt",      "Path", true, {150, 300, 1065, 240}, 23};
    platform::SSOption     DriveOpt     {Frame3D2, "DriveOpt",     "Drives", false, {150, 600, 990, 240}, 24};
    platform::DriveListBox Drive1       {Frame3D2, "Drive1",       {75, 1050, 1590, 315}, 18};
    platform::DirListBox   Dir1         {Frame3D2, "Dir1",         {1725, 150, 1965, 1605}, 17};
    platform::ListBox      List2        {Frame3D2, "List2",        Pick::Simple, {1500, 300, 690, 1395}, 19};

    platform::CommandButton Command1    {*this,    "Command1",     "About...", {6000, 4800, 850, 390}, 26};
    // clang-format on

    // The search state flags.
    bool StopRequested = false;
    bool TextFound = false;

    // The file of the hit that TextTB shows, as a DOS path and as the very
    // file that was read; empty when TextTB shows none. Launch and Delete
    // act on it in text mode, and only while the path still leads to it.
    QString FoundTextPath;
    platform::FileIdentity FoundTextFile;
    platform::FileVersion FoundTextVersion;  // as it was read

    // What a running search has besides its controls: the text it looks
    // for, prepared (text mode), the workers reading ahead, if it has any,
    // and the levels of its walk.
    engine::FileSearcher* fileSearcher = nullptr;
    engine::ReadAhead* readAhead = nullptr;
    WalkLevels* walkLevels = nullptr;

    // The volumes the desktop mounts and unmounts while the window is open.
    platform::VolumeWatch volumes;

    // Empties TextTB and forgets the hit it showed.
    void forgetTextHit()
    {
        TextTB.setText(QString());
        FoundTextPath.clear();
        FoundTextFile = {};
        FoundTextVersion = {};
    }

private:
    void nameForScreenReaders();
    void connectHandlers();
};

// The window is loaded: it moves to its place and fills the drive list.
void LoadWindow(Scoutly& window);

// Names the entries of SCOUTLY_DRIVES that could not be used, and the
// volumes that found no drive letter, in one plain box, each the first time
// only; says nothing when there are none.
void ReportUnusableDrives();
