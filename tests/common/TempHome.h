#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

// Every test gets a fresh, empty HOME; JUCE reads $HOME each time it is asked
// for the home folder.
class TempHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv ("HOME"))
            previousHome = old;

        home = juce::File::createTempFile ("home");
        ASSERT_TRUE (home.createDirectory());
        setHome (home);
    }

    void TearDown() override
    {
        setHome (juce::File (previousHome));
        home.deleteRecursively (false);
    }

    static void setHome (const juce::File& dir) { ::setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1); }

    // A path below HOME, created with parents.
    juce::File makeFolder (const juce::String& relative) const
    {
        auto dir = home.getChildFile (relative);
        dir.createDirectory();
        return dir;
    }

    juce::File settingsFolder() const { return home.getChildFile ("Music/Orvane Tessik"); }
    juce::File settingsFile() const { return settingsFolder().getChildFile ("PluginManagerSettings.txt"); }

    // Every file and folder below dir with its size, sorted, for before and
    // after comparisons. The desktop's settings cache (~/.cache/dconf, made
    // when the framework asks the desktop for its scale) is not ours.
    static juce::StringArray listing (const juce::File& dir)
    {
        juce::StringArray out;
        for (const auto& entry : juce::RangedDirectoryIterator (dir, true, "*", juce::File::findFilesAndDirectories))
        {
            const auto path = entry.getFile().getRelativePathFrom (dir);
            if (path == ".cache" || path.startsWith (".cache/dconf"))
                continue;
            out.add (path + " " + juce::String (entry.getFileSize()));
        }
        out.sort (false);
        return out;
    }

    juce::File home;
    juce::String previousHome;
};
