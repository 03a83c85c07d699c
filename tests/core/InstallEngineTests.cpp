#include "EngineTestSupport.h"

#include <random>

using namespace enginetest;
namespace Engine = ot::install;
using Mode = ot::install::Mode;

namespace
{
    class InstallEngine : public TempHome
    {
    protected:
        void SetUp() override
        {
            TempHome::SetUp();
            outside = makeFolder ("outside");
            ASSERT_TRUE (outside.getChildFile ("keep.txt").replaceWithText ("not ours"));
        }

        // An installed bundle of our own, unlike anything in an archive.
        juce::File makeOldBundle (const juce::File& folder, const juce::String& bundleName)
        {
            const auto bundle = folder.getChildFile (bundleName);
            EXPECT_TRUE (bundle.getChildFile ("Contents/x86_64-linux").createDirectory().wasOk());
            EXPECT_TRUE (bundle.getChildFile ("Contents/x86_64-linux/old.so").replaceWithText ("old library"));
            EXPECT_TRUE (bundle.getChildFile ("Contents/Resources/old.json").create().wasOk());
            return bundle;
        }

        // Nothing was written outside the format folder, and nothing named
        // "evil" anywhere below HOME.
        void expectNothingEscaped (const juce::StringArray& outsideBefore)
        {
            EXPECT_EQ (snapshot (outside), outsideBefore);
            for (const auto& entry :
                 juce::RangedDirectoryIterator (home, true, "*evil*", juce::File::findFilesAndDirectories,
                                                juce::File::FollowSymlinks::no))
                ADD_FAILURE() << "written: " << entry.getFile().getFullPathName();
        }

        juce::File outside;
    };

    juce::String describe (const juce::Result& r)
    {
        return r.wasOk() ? "succeeded" : "failed: " + r.getErrorMessage();
    }
} // namespace

//==============================================================================
// Every format, into a folder that does not exist yet: the result is exactly
// what JUCE's plain unpack leaves, and nothing else.
TEST_F (InstallEngine, InstallsEachFormatIntoAMissingFolderLikeThePlainUnpack)
{
    for (int format = 0; format < 3; ++format)
    {
        const auto p = payload (format);
        const auto folder = home.getChildFile ("plug-ins/not/yet").getChildFile (p.folderName);

        const auto outcome = runStepThenEmptyTrash (step (folder, format), Mode::install);

        EXPECT_TRUE (outcome.wasOk()) << p.bundleName << " " << describe (outcome);
        EXPECT_EQ (snapshot (folder), plainUnpack (p.data, (size_t) p.size, home.getChildFile ("reference")))
            << p.bundleName;
        EXPECT_TRUE (folder.getChildFile (p.bundleName).exists());
    }

    // The CLAP bundle is a plain file, straight in its folder.
    EXPECT_TRUE (home.getChildFile ("plug-ins/not/yet/.clap/Pellum.clap").existsAsFile());
}

// Over an installed bundle, beside other files: the old bundle's files are
// all gone, the archive's are in place, the neighbours are untouched and no
// staging folder is left.
TEST_F (InstallEngine, InstallOverAnOldBundleReplacesItAndKeepsTheNeighbours)
{
    for (int format = 0; format < 3; ++format)
    {
        const auto p = payload (format);
        const auto folder = makeFolder (p.folderName);
        makeOldBundle (folder, p.bundleName);
        ASSERT_TRUE (folder.getChildFile ("Other.vst3/Contents/other.so").create().wasOk());
        ASSERT_TRUE (folder.getChildFile (".hidden").replaceWithText ("x"));

        const auto outcome = runStepThenEmptyTrash (step (folder, format), Mode::install);
        EXPECT_TRUE (outcome.wasOk()) << describe (outcome);

        // Expected: the neighbours as they were, plus the plain unpack.
        const auto expectedFolder = home.getChildFile ("expected");
        expectedFolder.deleteRecursively();
        ASSERT_TRUE (expectedFolder.createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile ("Other.vst3").copyDirectoryTo (expectedFolder.getChildFile ("Other.vst3")));
        ASSERT_TRUE (folder.getChildFile (".hidden").copyFileTo (expectedFolder.getChildFile (".hidden")));
        juce::ZipFile (new juce::MemoryInputStream (p.data, (size_t) p.size, false), true)
            .uncompressTo (expectedFolder);

        auto actual = snapshot (folder);
        auto expected = snapshot (expectedFolder);
        // Copies carry new times; compare the neighbours by content only.
        for (auto* list : { &actual, &expected })
            for (auto& line : *list)
                if (! line.startsWith (p.bundleName))
                    line = line.upToFirstOccurrenceOf (" mtime=", false, false);

        EXPECT_EQ (actual, expected) << p.bundleName;
        EXPECT_FALSE (folder.getChildFile (p.bundleName).getChildFile ("Contents/x86_64-linux/old.so").exists());
    }
}

// Uninstall removes the bundle path and nothing else; an absent bundle is
// already uninstalled.
TEST_F (InstallEngine, UninstallRemovesTheBundleWhateverItIs)
{
    const auto folder = makeFolder ("plug-ins");
    ASSERT_TRUE (folder.getChildFile ("neighbour.txt").replaceWithText ("stay"));
    const auto neighbours = snapshot (folder);

    makeOldBundle (folder, "Pellum.vst3");
    ASSERT_TRUE (folder.getChildFile ("Pellum.clap").replaceWithText ("library"));

    for (const auto* bundleName : { "Pellum.vst3", "Pellum.clap", "Pellum.lv2" /* absent */ })
    {
        const auto outcome =
            runStepThenEmptyTrash (step (folder, bundleName, BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize),
                                   Mode::uninstall);
        EXPECT_TRUE (outcome.wasOk()) << bundleName << " " << describe (outcome);
        EXPECT_FALSE (folder.getChildFile (bundleName).exists()) << bundleName;
    }

    EXPECT_EQ (snapshot (folder), neighbours);

    // A missing format folder is not created by an uninstall.
    EXPECT_TRUE (runStepThenEmptyTrash (step (home.getChildFile ("none"), 0), Mode::uninstall).wasOk());
    EXPECT_FALSE (home.getChildFile ("none").exists());
}

//==============================================================================
// Refusals: the folder cannot be written, as an ordinary user (the test tool
// in a child process under setpriv) or because it is immutable (root). The
// old bundle survives byte for byte and no staging folder is left.
TEST_F (InstallEngine, ReadOnlyFolderKeepsTheOldBundleAndFails)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to switch to an unprivileged user and to set the immutable flag";

    // The tool must be reachable by the unprivileged user.
    const auto tool = home.getChildFile ("tool/ot_engine_tool");
    ASSERT_TRUE (tool.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (juce::File (OT_ENGINE_TOOL).copyFileTo (tool));
    ASSERT_EQ (shell ("chmod 755 " + quoted (home) + " " + quoted (tool.getParentDirectory()) + " " + quoted (tool)),
               0);

    const auto folder = home.getChildFile (".vst3");
    struct Unlock
    {
        ~Unlock() { shell ("chattr -R -i " + quoted (dir) + " 2>/dev/null"); }
        juce::File dir;
    } unlock { folder };

    struct Case
    {
        const char* name;
        const char* prepare; // shell, run in the format folder
        bool asNobody;
        Mode mode;
    };

    const Case cases[] = {
        { "folder owned by root, install as nobody", "true", true, Mode::install },
        { "folder owned by root, uninstall as nobody", "true", true, Mode::uninstall },
        { "own folder made read-only, install", "chown -R 65534:65534 . && chmod 555 .", true, Mode::install },
        { "own folder made read-only, uninstall", "chown -R 65534:65534 . && chmod 555 .", true, Mode::uninstall },
        { "read-only folder inside the old bundle, install", "chown -R 65534:65534 . && chmod 555 Pellum.vst3/Contents",
          true, Mode::install },
        { "read-only folder inside the old bundle, uninstall",
          "chown -R 65534:65534 . && chmod 555 Pellum.vst3/Contents", true, Mode::uninstall },
        { "immutable folder, install as root", "chattr +i .", false, Mode::install },
        { "immutable folder, uninstall as root", "chattr +i .", false, Mode::uninstall },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        shell ("chattr -R -i " + quoted (folder) + " 2>/dev/null; chmod -R u+w " + quoted (folder) + " 2>/dev/null");
        folder.deleteRecursively();
        makeOldBundle (folder, "Pellum.vst3");
        if (shell ("cd " + quoted (folder) + " && " + c.prepare + " 2>/dev/null") != 0)
        {
            // tmpfs and some other file systems have no immutable flag.
            std::cout << "[ SKIPPED  ] " << c.name << ": \"" << c.prepare << "\" is not possible here" << std::endl;
            continue;
        }

        const auto before = snapshot (folder);
        const auto modeName = c.mode == Mode::install ? "install" : "uninstall";
        bool succeeded = true;
        juce::String detail;

        if (c.asNobody)
        {
            juce::ChildProcess child;
            ASSERT_TRUE (child.start (juce::StringArray { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                          tool.getFullPathName(), "engine", modeName,
                                                          folder.getFullPathName(), "-", "-" }));
            detail = child.readAllProcessOutput();
            ASSERT_TRUE (child.waitForProcessToFinish (60000));
            succeeded = child.getExitCode() == 0;
        }
        else
        {
            const auto outcome = runStepThenEmptyTrash (step (folder, 0), c.mode);
            succeeded = outcome.wasOk();
            detail = outcome.getErrorMessage();
        }

        EXPECT_FALSE (succeeded) << detail;
        EXPECT_TRUE (detail.isNotEmpty());
        EXPECT_EQ (snapshot (folder), before) << detail;
    }
}

// The format folder's path is taken by a plain file.
TEST_F (InstallEngine, FolderPathThatIsAFileFailsAndStaysAFile)
{
    const auto folder = home.getChildFile (".lv2");
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    const auto before = snapshot (home);

    const auto outcome = runStepThenEmptyTrash (step (folder, 2), Mode::install);

    EXPECT_FALSE (outcome.wasOk());
    EXPECT_TRUE (folder.existsAsFile());
    EXPECT_EQ (folder.loadFileAsString(), "not a folder");
    EXPECT_EQ (snapshot (home), before);
}

// The disk fills up while the new bundle is being written: the step fails and
// the old bundle is kept, where JUCE's plain unpack reports success over a
// short file. A small archive of our own, and the shipped VST3 archive on a
// disk half the size of its bundle.
TEST_F (InstallEngine, DiskFullMidInstallFailsAndKeepsTheOldBundle)
{
    std::mt19937 random (7);
    std::string noise (2 << 20, '\0');
    for (auto& b : noise)
        b = (char) random();

    const auto own = makeZip ({ { "Pellum.vst3/", {}, ZipItem::Kind::folder },
                                { "Pellum.vst3/small.txt", "a small file that fits" },
                                { "Pellum.vst3/big.bin", noise } });

    juce::int64 shippedBundleSize = 0;
    {
        juce::ZipFile zip (new juce::MemoryInputStream (BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize, false),
                           true);
        for (int i = 0; i < zip.getNumEntries(); ++i)
            shippedBundleSize += zip.getEntry (i)->uncompressedSize;
    }

    struct Case
    {
        const char* name;
        juce::MemoryBlock archive;
        juce::int64 bundleSize, diskSize;
    };

    const Case cases[] = { { "own archive", own, (juce::int64) noise.size() + 22, 1 << 20 },
                           { "shipped VST3 archive",
                             juce::MemoryBlock (BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize),
                             shippedBundleSize, shippedBundleSize / 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.diskSize < (256 << 10))
        {
            std::cout << "[ SKIPPED  ] " << c.name << ": its bundle is too small to fill a disk" << std::endl;
            continue;
        }

        const auto disk = home.getChildFile ("disk");
        if (const auto why = mountSmallDisk (disk, c.diskSize); why.isNotEmpty())
            GTEST_SKIP() << why;

        ScopedMount mounted (disk);
        const auto folder = disk.getChildFile (".vst3");
        makeOldBundle (folder, "Pellum.vst3");
        const auto before = snapshot (folder);

        const auto outcome = runStepThenEmptyTrash (step (folder, "Pellum.vst3", c.archive), Mode::install);

        EXPECT_FALSE (outcome.wasOk());
        EXPECT_TRUE (outcome.getErrorMessage().containsIgnoreCase ("space")) << outcome.getErrorMessage();
        EXPECT_EQ (snapshot (folder), before);

        // The same archive through JUCE alone, for contrast: a short file and "ok".
        const auto plain = disk.getChildFile ("plain");
        juce::ZipFile zip (new juce::MemoryInputStream (c.archive, false), true);
        EXPECT_TRUE (zip.uncompressTo (plain).wasOk());
        juce::int64 plainSize = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (plain, true))
            plainSize += entry.getFileSize();
        EXPECT_LT (plainSize, c.bundleSize);
    }
}

//==============================================================================
// A bundle path that is a symbolic link: the link goes, its target stays.
TEST_F (InstallEngine, SymbolicLinkBundleIsRemovedAsALink)
{
    const auto targetFolder = outside.getChildFile ("real.vst3");
    makeOldBundle (outside, "real.vst3");
    const auto targetFile = outside.getChildFile ("real.clap");
    ASSERT_TRUE (targetFile.replaceWithText ("real library"));

    struct Case
    {
        const char* name;
        juce::File target;
    };

    const Case cases[] = { { "link to a folder", targetFolder },
                           { "link to a file", targetFile },
                           { "dangling link", outside.getChildFile ("gone") } };

    for (const auto mode : { Mode::uninstall, Mode::install })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (mode == Mode::install ? ", install" : ", uninstall"));
            const auto folder = home.getChildFile (".vst3");
            folder.deleteRecursively();
            ASSERT_TRUE (folder.createDirectory().wasOk());
            const auto bundle = folder.getChildFile ("Pellum.vst3");
            ASSERT_TRUE (c.target.createSymbolicLink (bundle, true));
            const auto outsideBefore = snapshot (outside);

            const auto outcome = runStepThenEmptyTrash (step (folder, 0), mode);

            EXPECT_TRUE (outcome.wasOk()) << describe (outcome);
            EXPECT_EQ (snapshot (outside), outsideBefore);
            EXPECT_FALSE (bundle.isSymbolicLink());

            if (mode == Mode::install)
                EXPECT_EQ (snapshot (folder), plainUnpack (BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize,
                                                           home.getChildFile ("reference")));
            else
                EXPECT_FALSE (bundle.exists());
        }
    }
}

//==============================================================================
// Entry names that are not UTF-8 text (a sequence cut short, a byte that
// starts none, an overlong "/", a NUL) are refused before any of them is
// made a string or written: a string would read past the sequence, and the
// file would land under another name. A name of real text installs as it is.
TEST_F (InstallEngine, EntryNamesMustBeUtf8Text)
{
    // The archive is made with a stand-in name, whose "#" bytes are then set.
    const auto archiveWith = [] (const char* standIn, const char* bytes)
    {
        auto archive = makeZip ({ { "Pellum.vst3/", {}, ZipItem::Kind::folder }, { standIn, "x" } });
        auto* data = static_cast<char*> (archive.getData());
        const auto length = std::strlen (standIn);
        int set = 0;

        for (size_t i = 0; i + length <= archive.getSize(); ++i)
            if (std::memcmp (data + i, standIn, length) == 0)
                std::memcpy (data + i, bytes, length), ++set;

        EXPECT_EQ (set, 2); // the local header and the directory
        return archive;
    };

    struct Case
    {
        const char* name;
        const char* standIn;
        const char* bytes; // as many as standIn has
        bool text;
    };

    const Case cases[] = {
        { "a byte that starts no sequence", "Pellum.vst3/Contentj#", "Pellum.vst3/Contentj\x95", false },
        { "a sequence cut at the end", "Pellum.vst3/a#", "Pellum.vst3/a\xe2", false },
        { "a sequence cut by the separator", "Pellum.vst3/##/b", "Pellum.vst3/\xe2\x82/b", false },
        { "an overlong slash", "Pellum.vst3/a##b", "Pellum.vst3/a\xc0\xafb", false },
        { "a surrogate", "Pellum.vst3/###", "Pellum.vst3/\xed\xa0\x80", false },
        { "a NUL", "Pellum.vst3/a#b", "Pellum.vst3/a\0b", false },
        { "real text", "Pellum.vst3/caf##", "Pellum.vst3/caf\xc3\xa9", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = home.getChildFile (".vst3");
        folder.deleteRecursively();
        makeOldBundle (folder, "Pellum.vst3");
        const auto before = snapshot (folder);

        const auto archive = archiveWith (c.standIn, c.bytes);
        const auto outcome = Engine::runStep (step (folder, "Pellum.vst3", archive), Mode::install);

        if (! c.text)
        {
            EXPECT_FALSE (outcome.wasOk());
            EXPECT_EQ (snapshot (folder), before);
            continue;
        }

        // The file under exactly its bytes.
        ASSERT_TRUE (outcome.wasOk()) << outcome.getErrorMessage();
        const auto path = folder.getFullPathName().toStdString() + "/" + c.bytes;
        struct stat info;
        EXPECT_EQ (::lstat (path.c_str(), &info), 0) << path;
    }
}

//==============================================================================
// Archives that try to write elsewhere, or that are not our bundle, are
// refused before anything changes.
TEST_F (InstallEngine, RefusesArchivesThatAreNotTheBundle)
{
    using K = ZipItem::Kind;
    const auto absolute = home.getChildFile ("evil-absolute").getFullPathName();
    const auto linkTarget = outside.getFullPathName();

    struct Case
    {
        const char* name;
        std::vector<ZipItem> items;
    };

    const std::vector<Case> cases {
        { "parent path", { { "../evil", "x" } } },
        { "parent path inside the bundle", { { "Pellum.vst3/", {}, K::folder }, { "Pellum.vst3/../../evil", "x" } } },
        { "backslashes", { { "Pellum.vst3\\..\\..\\evil", "x" } } },
        { "absolute path", { { absolute, "x" } } },
        { "through a linked sub-folder",
          { { "Pellum.vst3/", {}, K::folder },
            { "Pellum.vst3/Contents", linkTarget.toStdString(), K::link },
            { "Pellum.vst3/Contents/evil", "x" } } },
        { "link in the bundle", { { "Pellum.vst3/evil.so", "/etc/passwd", K::link } } },
        { "wrong top-level name", { { "Pellum 3.vst3/", {}, K::folder }, { "Pellum 3.vst3/evil", "x" } } },
        { "a second top-level entry", { { "Pellum.vst3/", {}, K::folder }, { "evil", "x" } } },
        { "dot element", { { "Pellum.vst3/./evil", "x" } } },
        { "entry twice", { { "Pellum.vst3/evil", "x" }, { "Pellum.vst3/evil", "y" } } },
        { "damaged data", { { "Pellum.vst3/", {}, K::folder }, { "Pellum.vst3/evil", "x", K::file, 0x12345678u } } },
        { "no entries", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = home.getChildFile (".vst3");
        folder.deleteRecursively();
        makeOldBundle (folder, "Pellum.vst3");
        const auto before = snapshot (folder);
        const auto outsideBefore = snapshot (outside);

        const auto archive = makeZip (c.items);
        const auto outcome = runStepThenEmptyTrash (step (folder, "Pellum.vst3", archive), Mode::install);

        EXPECT_FALSE (outcome.wasOk());
        EXPECT_TRUE (outcome.getErrorMessage().isNotEmpty());
        EXPECT_EQ (snapshot (folder), before);
        expectNothingEscaped (outsideBefore);
        EXPECT_FALSE (juce::File (absolute).exists());
    }

    // Not a zip archive at all.
    const auto folder = home.getChildFile (".vst3");
    const auto before = snapshot (folder);
    const juce::String garbage ("this is not an archive, nor has it an end record");
    EXPECT_FALSE (runStepThenEmptyTrash (step (folder, "Pellum.vst3", garbage.toRawUTF8(), (size_t) garbage.length()),
                                         Mode::install)
                      .wasOk());
    EXPECT_EQ (snapshot (folder), before);
}
