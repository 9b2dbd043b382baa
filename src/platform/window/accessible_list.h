#pragma once

// What a screen reader finds of a list (a list box, a directory list, the
// list a drop-down drops down): the list and its entries, each entry
// showing only while the list is shown and the entry lies in its view, and
// focused only while the list has the focus and the entry is its current
// one. Qt's own entries report showing when their list is hidden and
// focused whenever they are current, so that a hidden list's entry reads as
// the focus while another control has it.
namespace platform {

// Installs the list interface for every QListView of the program, once.
void useAccessibleItemLists();

}  // namespace platform
