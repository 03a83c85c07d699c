#pragma once

// What this installer carries and which version it is. The values are set
// once, in the top-level CMakeLists.txt, and reach every target that links
// the core library as compile definitions.
namespace ot::product
{
    inline constexpr const char* name = OT_PRODUCT_NAME;
    inline constexpr const char* version = OT_PRODUCT_VERSION;
    inline constexpr const char* installerVersion = OT_INSTALLER_VERSION;
    inline constexpr const char* lv2Uri = OT_LV2_URI;
} // namespace ot::product
