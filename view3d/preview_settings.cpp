/*
 * Holds the process-wide preview settings and the slot owning the simulation block, and resolves
 * the chosen material to its texture. Both index lookups repair the stored index first, so even a
 * read may change it. The name search leaves it alone.
 */
#include "view3d/preview_settings.h"

#include "core/text_compare.h"
#include "view3d/drawable_relief.h"

namespace {
std::unique_ptr<rlfDrawableRelief>& BlockSlot()
{
    static std::unique_ptr<rlfDrawableRelief> block;
    return block;
}

std::string Trimmed(const std::string& text)
{
    const char* space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}
}  // namespace

z3kPreviewSettings& z3kPreview()
{
    static z3kPreviewSettings settings;
    return settings;
}

void z3kPreviewSettings::RepairIndex()
{
    if (materialIndex < 0 || size_t(materialIndex) >= texturePaths.size())
        materialIndex = texturePaths.size() < 2 ? 0 : 2;
}

const std::string* z3kPreviewSettings::GetSelectedTexturePath()
{
    RepairIndex();
    // With exactly two paths the repaired index is 2, still past the end, so the range is checked
    // again.
    if (materialIndex == 0 || size_t(materialIndex) >= texturePaths.size())
        return nullptr;
    const std::string& path = texturePaths[size_t(materialIndex)];
    return path.empty() ? nullptr : &path;
}

const std::string* z3kPreviewSettings::GetSelectedTextureName()
{
    RepairIndex();
    if (size_t(materialIndex) >= textureNames.size())
        return nullptr;
    return &textureNames[size_t(materialIndex)];
}

int z3kPreviewSettings::FindTextureIndex(const std::string& name) const
{
    const std::string wanted = Trimmed(name);
    if (wanted.empty())
        return 0;
    for (size_t i = 0; i < textureNames.size(); ++i)
        if (utEqualNoCase(Trimmed(textureNames[i]), wanted))
            return int(i);
    return 2;
}

rlfDrawableRelief* z3kSimulationBlock() { return BlockSlot().get(); }

void z3kSetSimulationBlock(std::unique_ptr<rlfDrawableRelief> block)
{
    // Clearing the slot first makes z3kSimulationBlock() return null while the old block's
    // destructor runs; move assignment alone would already show the new block.
    BlockSlot().reset();
    BlockSlot() = std::move(block);
}
