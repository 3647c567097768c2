#pragma once
// The user interface in English or French. Every user-visible text is written
// in the program as its English wording, which is also the key of the French
// table (compiled from i18n/fr.po). Everything here is UTF-8.
//
// A translation whose printf conversions differ from its key's is never
// stored (one without any is: printf then uses no argument), so Translate("Volume %d%%") may be handed to printf as safely as
// the key itself.
#include <functional>
#include <string>
#include <string_view>

namespace tav {

// Fills the English and French tables (once; later calls do nothing). Start-up
// calls it before the settings are read; Translate calls it on first use too.
void LoadTranslationTables();

// Adds or replaces one row of the "en" or "fr" table (any other language and
// empty arguments are ignored). Refused (false) when text's printf specifiers
// differ from key's. For start-up and tests only: not thread safe.
bool AddTranslation(std::string_view language, std::string_view key, std::string_view text);

// "fr" when the user's locale names French as its language, "en" otherwise.
// The variables are read the way gettext reads them: LC_ALL, LC_MESSAGES,
// LANG pick the locale; LANGUAGE's first entry counts only when that locale
// is not "C" or "POSIX".
std::string DefaultLanguage();
std::string DefaultLanguageFrom(const std::function<const char*(const char*)>& variable);

// "fr" when code is exactly "fr", otherwise "en". Any thread may translate
// meanwhile.
void SetLanguage(std::string_view code);
std::string CurrentLanguage();

// The text in the current language: the current table's, else the other
// table's, else the key itself.
std::string Translate(std::string_view english);
// The same text; kept for the callers that hand it to UTF-8 interfaces.
std::string TranslateToUtf8(std::string_view english);

// The recording tab's note on the file-name template; its English text names
// the placeholders instead.
inline constexpr const char* kRecordingTemplateNote =
    "(Uses strftime format: %Y=year, %m=month, %d=day, %H=hour, %M=min, %S=sec)";

// Which of two English keys counts n in the current language: one ("%d
// minute") for 1 in English, for 0 and 1 in French; many ("%d minutes")
// otherwise.
const char* PluralKey(long long n, const char* one, const char* many);

// The name a control takes from its label's text: without the "&" marker,
// the colon at the end and the blanks around it (French writes " :", often
// with a no-break space). "Pa&ys :" names the control "Pays".
std::string NameOfLabel(std::string_view label);

// The key for the English table when the text there differs from the key
// ("BTN_OK" -> "OK"); such keys are also in the French table.
bool IsTableIdentifier(std::string_view key);

}  // namespace tav
