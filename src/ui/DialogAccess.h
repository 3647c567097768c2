#pragma once
// What dialogs do so that a screen reader reads them well under GTK: lists
// and drop-downs named by their labels, text fields that read their label
// before their selected text, and the keys that switch tabs from any control.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class wxDialog;
class wxListBox;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;
class wxSizer;
class wxWindow;

namespace tav {

// GTK wraps a list in a scrolled pane that would take the label and the
// focus; the list itself gets both.
void LetTheListTakeFocus(wxListBox* list);

// A drop-down list gets the focus on an inner button (and, when editable, an
// inner entry) that has no name: both get the label's name. An editable one
// takes the focus in its entry alone.
void NameDropDown(wxWindow* control, const std::string& name);

// The label's text without its "&" and trailing colon (nor the blanks French
// puts before it): the name a control takes from it.
std::string LabelName(const std::string& label);

// GTK selects a text field's content before the field reports the focus, and
// Orca then reads only "text selected", not the label. While this lives, the
// fields given select their text just after the focus has been reported
// (the toolkit's own selecting is off meanwhile, for the whole program).
class SelectAfterFocus {
public:
    explicit SelectAfterFocus(std::initializer_list<wxWindow*> fields);
    explicit SelectAfterFocus(const std::vector<wxWindow*>& fields);
    ~SelectAfterFocus();
    SelectAfterFocus(const SelectAfterFocus&) = delete;
    SelectAfterFocus& operator=(const SelectAfterFocus&) = delete;

private:
    int before_;
};

// The row that has the keyboard focus (the caret) in a list, also in one
// where several rows can be selected; -1 when none.
int ListCaret(wxListBox* list);
// Puts the caret on row and makes it the only selected row.
void SetListCaret(wxListBox* list, int row);
// Calls changed after every move of the caret, by key or by mouse, for as
// long as the list lives.
void WatchListCaret(wxListBox* list, std::function<void()> changed);

// True while the event being handled came from the keyboard: a list reports
// Enter and a double-click alike, and a handler can tell them apart.
bool ActivatedByKey();

// As a dialog of tabs goes, each page leaves its notebook and tells screen
// readers so; answering what state the tab is in, GTK would look for the tab
// in the notebook the page has just left and print a critical warning, once
// per tab. With the tabs no longer shown it does not look.
void QuietTabsOnClose(wxDialog* dialog, wxNotebook* notebook);

// A dialog of tabs: the notebook (its pages already added) over a Close
// button that Escape presses too, laid out with a 7-pixel margin, no
// smaller than minWidth x minHeight. Made after the pages, the button comes
// after them in the Tab order.
void FinishTabbedDialog(wxDialog* dialog, wxNotebook* notebook, int minWidth, int minHeight);

// Enter on a closed drop-down list presses the dialog's default button, as
// in other players, instead of opening the list (Alt+Down and Space open
// it).
void PressDefaultOnEnterInDropDowns(wxDialog* dialog);

// A hint that explains a text field: a screen reader reads it as the field's
// description, not as loose text of the dialog read out first when it opens.
// placeholder: shown (and read) in the empty field, such as an example
// address; none when empty. hint may be null when only the placeholder is
// wanted.
void HintForField(wxTextCtrl* field, wxStaticText* hint, const std::string& placeholder = {});

// OK (the default button) and Cancel, made now (so they come here in the Tab
// order, and a text made after them labels neither), at the right of the row
// returned for the caller to place. Not GTK's stock buttons, whose own Alt+O
// and Alt+C would take the letters of the dialog's controls.
wxSizer* OkCancelRow(wxWindow* dialog);

// Ctrl+Tab and Ctrl+Page Down go to the next tab from any control (a list
// would take Ctrl+Page Down for itself), Ctrl+Shift+Tab and Ctrl+Page Up
// back: +1, -1, or 0 for any other key. key and modifiers as wx gives them.
int TabSwitchDirection(int key, int modifiers);

}  // namespace tav
