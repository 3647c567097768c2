#pragma once
// Text for the toolkit: ours is UTF-8, which wxString does not assume.
#include <string>
#include <string_view>

#include <wx/string.h>

#include "i18n/Translate.h"

namespace tav {

inline wxString Wx(const std::string& utf8) { return wxString::FromUTF8(utf8); }

// An English text of the program in the user's language, for a control.
inline wxString Tr(std::string_view english) { return Wx(Translate(english)); }

}  // namespace tav
