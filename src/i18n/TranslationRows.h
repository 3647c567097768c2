#pragma once
// The French rows, compiled from i18n/fr.po at build time (po2table).
#include <cstddef>

namespace tav {
struct TranslationRow {
    const char* key;
    const char* text;
};
extern const TranslationRow kFrenchRows[];
extern const size_t kFrenchRowCount;
}  // namespace tav
