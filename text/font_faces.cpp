/*
 * Lists the TrueType families fontconfig knows and picks one of them for a wanted name. The list
 * is built afresh on each call and sorted without regard to case. The choice is an index into the
 * caller's list, tried first by prefix and then through fontconfig's own matching, whose answer
 * counts only if that list holds it.
 */
#include "text/font_faces.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include <fontconfig/fontconfig.h>

namespace {

// Bytes are cast to unsigned char because tolower is undefined for negative values, which bytes
// outside ASCII can be. When one name begins the other, the shorter sorts first: "Arial" before
// "Arial Black".
int compareNoCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

bool FaceNameStartsWith(const std::string& text, const std::string& prefix)
{
    // This check also keeps text[i] in range in the loop below.
    if (prefix.size() > text.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> ListTrueTypeFaces()
{
    std::vector<std::string> faces;
    if (!FcInit()) {
        return faces;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // The listing returns just the properties named here, so the format must be asked for or the
    // filter below would drop every font.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (set == nullptr) {
        return faces;
    }
    std::set<std::string> seen;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* format = nullptr;
        // "TrueType" is fontconfig's name for sfnt files with 'glyf' outlines;
        // OpenType with CFF outlines reports "CFF".
        if (FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) != FcResultMatch || format == nullptr ||
            std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0) {
            continue;
        }
        FcChar8* family = nullptr;
        // A font can carry several family names, and several fonts can share one, so each name is
        // tried and the set lets only its first appearance through.
        for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
            std::string name(reinterpret_cast<const char*>(family));
            if (!name.empty() && name[0] != '@' && seen.insert(name).second) {
                faces.push_back(std::move(name));
            }
        }
    }
    FcFontSetDestroy(set);
    std::sort(faces.begin(), faces.end(), [](const std::string& a, const std::string& b) {
        const int c = compareNoCase(a, b);
        // Names that differ only in case compare equal above; the exact comparison gives them a
        // fixed order, which std::sort alone does not promise.
        return c != 0 ? c < 0 : a < b;
    });
    return faces;
}

namespace {

// The family fontconfig matches for the name among TrueType ('glyf') files; "" for none.
std::string matchedTrueTypeFamily(const std::string& name)
{
    if (!FcInit()) {
        return {};
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (pattern == nullptr) {
        return {};
    }
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    // fontconfig expects both substitutions before FcFontMatch: they apply the configured aliases
    // and fill in defaults. The match is the nearest font, not necessarily the one named.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string family;
    FcChar8* text = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch && text != nullptr) {
        // The text belongs to the match, so it is copied before the match is destroyed.
        family = reinterpret_cast<const char*>(text);
    }
    if (match != nullptr) {
        FcPatternDestroy(match);
    }
    return family;
}

int indexOfFace(const std::vector<std::string>& faces, const std::string& name, bool prefix)
{
    // An empty prefix would match the first face, so an empty name must count as not found for the
    // later fallbacks to run.
    if (name.empty()) {
        return -1;
    }
    for (size_t i = 0; i < faces.size(); ++i) {
        if (prefix ? FaceNameStartsWith(faces[i], name) : faces[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

// With the faces "Arial" and "DejaVu Sans", "deja" gives 1 by prefix without asking fontconfig.
// Matched families are compared exactly, since fontconfig may name a family the list lacks.
int DefaultTrueTypeFaceIndex(const std::vector<std::string>& faces, const std::string& wanted)
{
    if (faces.empty()) {
        return -1;
    }
    int found = indexOfFace(faces, wanted, true);
    if (found < 0) {
        found = indexOfFace(faces, matchedTrueTypeFamily(wanted), false);
    }
    if (found < 0) {
        found = indexOfFace(faces, matchedTrueTypeFamily("sans-serif"), false);
    }
    return found >= 0 ? found : 0;
}
