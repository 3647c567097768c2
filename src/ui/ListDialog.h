#pragma once
// A modal, resizable dialog built around one list box that holds the
// keyboard: the focus starts in the list, and while the list has it, its
// keys (Enter, Delete, Escape, Ctrl+C ...) reach listKey() before the
// dialog's own handling of Enter and Escape. Escape closes unless
// listKey() takes it.
#include <string>

#include <wx/dialog.h>

class wxListBox;
class wxSizer;

namespace tav {

class ListDialog : public wxDialog {
public:
    ListDialog(wxWindow* parent, int id, const std::string& title, const wxSize& size);

protected:
    // The subclass's list, named for screen readers (with a description of
    // its keys, when given).
    void adoptList(wxListBox* list, const std::string& name, const std::string& description = {});
    // Ends the constructor of the subclass: layout, minimum size 300 by
    // 200, the dialog role, the focus in the list, centred on the parent.
    void finish(wxSizer* sizer);
    // A key pressed while the list has the focus; true when handled.
    virtual bool listKey(const wxKeyEvent& key) {
        (void)key;
        return false;
    }

    wxListBox* list_ = nullptr;

private:
    void onKey(wxKeyEvent& key);
};

}  // namespace tav
