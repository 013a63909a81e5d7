#pragma once
// The preview settings of the process: the material (a texture or the inlay
// colour), the fill, animation and tool drawing, the simulation quality, the
// texture list found at start-up and the one simulation block. The preview
// form edits them and keeps them in the profile; the 3D view reads the
// material, the fill and the inlay colour when it shades the block.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class rlfDrawableRelief;

struct z3kPreviewSettings {
    // Index into textureNames; 0 is "no texture": the block takes the inlay colour.
    int materialIndex = 2;
    bool useFill = false;
    // Windows colour value (red 255, green 204, blue 0).
    uint32_t inlayColour = 52479;
    bool animate = true;
    bool drawTool = true;
    int simulationQuality = 0;
    // The material list: display texts and, in parallel, image paths (empty
    // for entry 0 and for folder headers).
    std::vector<std::string> textureNames;
    std::vector<std::string> texturePaths;

    // The path of the chosen texture, or null for entry 0 or a header. An
    // index outside the list is repaired first: 0 when fewer than 2 paths
    // exist, else 2.
    const std::string* GetSelectedTexturePath();
    const std::string* GetSelectedTextureName();
    // The entry whose trimmed text equals the trimmed name in any letter
    // case; 0 for an empty name, 2 when none matches.
    int FindTextureIndex(const std::string& name) const;

private:
    void RepairIndex();
};

z3kPreviewSettings& z3kPreview();

// The simulation block of the process, null when there is none. Setting a
// new one deletes the old (its destructor takes it out of the 3D view).
rlfDrawableRelief* z3kSimulationBlock();
void z3kSetSimulationBlock(std::unique_ptr<rlfDrawableRelief> block);
