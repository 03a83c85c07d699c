// The resource catalogue as the program sees it: names in order, bytes and
// sizes equal to the files it was made from, the zero byte after each, and
// the two lookups by name.
#include <BinaryData.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>

namespace
{
    // Catalogue order and original file names, as the installer's resource
    // list has always had them.
    const char* const expectedFiles[] = { "lv2.zip",
                                          "clap.zip",
                                          "vst3.zip",
                                          "SourceSansPro-Bold.ttf",
                                          "SourceSansPro-Regular.ttf",
                                          "ot_kelto.png",
                                          "icon_aax.svg",
                                          "icon_auv2.svg",
                                          "icon_auv3.svg",
                                          "icon_clap.svg",
                                          "icon_discord.svg",
                                          "icon_eula.svg",
                                          "icon_help.svg",
                                          "icon_install.svg",
                                          "icon_lv2.svg",
                                          "icon_mail.svg",
                                          "icon_manual.svg",
                                          "icon_success.svg",
                                          "icon_vst3.svg",
                                          "icon_warning.svg",
                                          "icon_web.svg" };
    // Runs parallel to expectedFiles, index for index: each name is the file name with its dot
    // turned into an underscore and its hyphen dropped, so "SourceSansPro-Bold.ttf" becomes
    // "SourceSansProBold_ttf".
    const char* const expectedNames[] = {
        "lv2_zip",          "clap_zip",        "vst3_zip",         "SourceSansProBold_ttf", "SourceSansProRegular_ttf",
        "ot_kelto_png",     "icon_aax_svg",    "icon_auv2_svg",    "icon_auv3_svg",         "icon_clap_svg",
        "icon_discord_svg", "icon_eula_svg",   "icon_help_svg",    "icon_install_svg",      "icon_lv2_svg",
        "icon_mail_svg",    "icon_manual_svg", "icon_success_svg", "icon_vst3_svg",         "icon_warning_svg",
        "icon_web_svg"
    };
    // Counted from the names alone, yet the loop below indexes both arrays with it, so a new
    // resource needs an entry at the same position in each.
    constexpr int count = (int) std::size (expectedNames);

    // The file the build embedded under that original name.
    juce::File sourceFile (const juce::String& originalName)
    {
        // The build passes the paths as one string split at "|". Only the last path component is
        // compared, so the first of two files with the same name in different folders wins.
        for (const auto& path : juce::StringArray::fromTokens (OT_CATALOGUE_SOURCES, "|", {}))
            if (juce::File (path).getFileName() == originalName)
                return juce::File (path);

        // An empty File cannot be loaded, so an unlisted name ends the test at the load below,
        // with the name in the message.
        return {};
    }
} // namespace

TEST (Catalogue, HoldsEveryFileInOrderByteForByte)
{
    // Must stop the test rather than just record a failure: the loop reads the catalogue's own
    // arrays up to count, past their end if they were shorter.
    ASSERT_EQ (BinaryData::namedResourceListSize, count);
    int compared = 0;

    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE (expectedNames[i]);
        EXPECT_STREQ (BinaryData::namedResourceList[i], expectedNames[i]);
        EXPECT_STREQ (BinaryData::originalFilenames[i], expectedFiles[i]);

        const auto file = sourceFile (expectedFiles[i]);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (file.loadFileAsData (onDisk)) << "no source file " << expectedFiles[i];

        // -1 is no possible size, so a lookup that left it untouched fails the size comparison.
        int size = -1;
        const auto* data = BinaryData::getNamedResource (expectedNames[i], size);
        ASSERT_NE (data, nullptr);
        // Pointer and size are settled before memcmp, which would otherwise read through null or
        // beyond the shorter block.
        ASSERT_EQ ((size_t) size, onDisk.getSize());
        EXPECT_EQ (std::memcmp (data, onDisk.getData(), onDisk.getSize()), 0);
        // The reported size leaves the terminator out, so data[size] is the byte just after the
        // last counted one.
        EXPECT_EQ (data[size], 0) << "no zero byte after the data";
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (expectedNames[i]), expectedFiles[i]);
        ++compared;
    }

    EXPECT_EQ (compared, count);

    // The named constants are the same resources.
    int size = 0;
    // Compares addresses, not contents: the lookup has to hand out the constant itself, not a
    // copy.
    EXPECT_EQ (BinaryData::getNamedResource ("vst3_zip", size), BinaryData::vst3_zip);
    EXPECT_EQ (size, BinaryData::vst3_zipSize);
    EXPECT_EQ (BinaryData::getNamedResource ("icon_web_svg", size), BinaryData::icon_web_svg);
    EXPECT_EQ (size, BinaryData::icon_web_svgSize);
}

TEST (Catalogue, LooksUpByExactNameOnly)
{
    // Near misses of real names: a dot for the underscore, nothing, other case, a trailing space,
    // a bare prefix. The cast lets the list deduce const char* with a null in it.
    for (const auto* name : { "icon_web.svg", "", "ICON_WEB_SVG", "icon_web_svg ", "vst3", (const char*) nullptr })
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        // Starts non-zero so that the 0 expected below can only come from the failed lookup.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    // This lookup goes one way, from resource name to file name; given a file name it finds
    // nothing.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("ot_kelto.png"), nullptr);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("ot_kelto_png"), "ot_kelto.png");
}
