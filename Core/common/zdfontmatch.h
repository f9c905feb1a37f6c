// The font fontconfig picks for a text layer, as the engine draws the layer
// with it and the application's text editor shows its family. One match with
// one default, so that the editor names exactly the font the canvas draws.
// Plain C++: the engine uses no Qt.
#pragma once

#include <fontconfig/fontconfig.h>

#include <memory>
#include <mutex>
#include <string>

namespace zdfontmatch
{

// A layer that names no family is drawn in the desktop's sans-serif face.
constexpr const char* kDefaultFamily = "sans-serif";

struct Font {
    std::string file; // the font file, empty when the match names none
    int index = 0;    // the face within the file
    std::string family;
};

// The scalable font closest to family (UTF-8; empty: kDefaultFamily) at the
// weight and slant asked for; the closest the machine has when the family is
// missing. False when fontconfig cannot start or picks nothing.
inline bool match(const std::string& family, bool bold, bool italic, Font& out)
{
    struct PatternDeleter {
        void operator()(FcPattern* p) const { FcPatternDestroy(p); }
    };
    using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
    // Matches go one at a time (the canvas draws layers on threads of its
    // own): the first loads fontconfig's configuration, which no other call
    // may read half loaded.
    static std::mutex matching;
    std::lock_guard<std::mutex> lock(matching);
    if (!FcInit())
        return false;
    PatternPtr pattern(FcPatternCreate());
    if (!pattern)
        return false;
    const std::string name = family.empty() ? std::string(kDefaultFamily) : family;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr found(FcFontMatch(nullptr, pattern.get(), &result));
    if (!found)
        return false;
    Font font;
    FcChar8* text = nullptr;
    if (FcPatternGetString(found.get(), FC_FILE, 0, &text) == FcResultMatch && text)
        font.file = reinterpret_cast<const char*>(text);
    if (FcPatternGetInteger(found.get(), FC_INDEX, 0, &font.index) != FcResultMatch)
        font.index = 0;
    text = nullptr;
    if (FcPatternGetString(found.get(), FC_FAMILY, 0, &text) == FcResultMatch && text)
        font.family = reinterpret_cast<const char*>(text);
    out = std::move(font);
    return true;
}

} // namespace zdfontmatch
