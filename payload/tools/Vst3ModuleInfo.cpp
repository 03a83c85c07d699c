// Writes the moduleinfo.json of a VST3 bundle from what its built module
// itself reports: factory information, every class it exports, and the
// declaration of its compatibility class. Hosts trust this file instead of
// loading the module, so nothing in it is typed in by hand. The module name
// is the bundle's stem and its version that of its audio module class.
//
// Usage: vst3_moduleinfo <Name.vst3 bundle> <output.json>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include "../juce/PluginCompatibility.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;
using pellum::IPluginCompatibility;
using pellum::pluginCompatibilityCategory;
using pellum::pluginCompatibilityIid;
using pellum::uidToString;

namespace
{
    // Collects what the plug-in writes; lives on the stack, so no counting.
    class StringStream final : public IBStream
    {
    public:
        // The JSON is taken in the order it arrives, so writing is the one operation that does any
        // work here.
        tresult PLUGIN_API read (void*, int32, int32*) override { return kNotImplemented; }
        tresult PLUGIN_API seek (int64, int32, int64*) override { return kNotImplemented; }
        tresult PLUGIN_API tell (int64*) override { return kNotImplemented; }

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            text.append (static_cast<const char*> (buffer), (size_t) numBytes);

            // The plug-in's side compares this count with the size it sent and reports failure if
            // they differ.
            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;

            return kResultOk;
        }

        tresult PLUGIN_API queryInterface (const TUID, void** obj) override
        {
            *obj = nullptr;
            return kNoInterface;
        }

        // Constant counts mean that a release by the plug-in can never delete this stack object.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        std::string text;
    };

    // Makes a JSON string literal, with the surrounding quotes, from a non-null C string. Bytes
    // from 0x80 up are copied as they are, so UTF-8 text stays whole.
    std::string quoted (const char* s)
    {
        std::string out = "\"";

        for (; *s != '\0'; ++s)
        {
            // Where plain char is signed, the UTF-8 byte 0xC3 would be -61 and wrongly fall into
            // the control character branch below.
            const auto c = (unsigned char) *s;

            if (c == '"' || c == '\\')
            {
                out += '\\';
                out += (char) c;
            }
            else if (c < 0x20)
            {
                char escaped[8];
                std::snprintf (escaped, sizeof (escaped), "\\u%04x", c);
                out += escaped;
            }
            else
            {
                out += (char) c;
            }
        }

        return out + "\"";
    }

    // Turns the bar-separated list of a class into a JSON array: "Fx|Dynamics" gives ["Fx",
    // "Dynamics"], and an empty list gives [].
    std::string subCategories (const char* list)
    {
        std::string out = "[";
        std::stringstream items (list);
        std::string item;
        const char* separator = "";

        while (std::getline (items, item, '|'))
        {
            // Doubled or leading bars produce empty items, which are not categories.
            if (item.empty())
                continue;

            out += separator + quoted (item.c_str());
            // Set after the first item is written, so no comma leads the list even if empty items
            // came before it.
            separator = ", ";
        }

        return out + "]";
    }

    // Callers pass a masked flag word; the conversion to bool makes any nonzero bit true.
    const char* boolean (bool b)
    {
        return b ? "true" : "false";
    }

    // Returns 1 so that a caller can either return it as the exit code or store it in result and
    // carry on.
    int fail (const std::string& message)
    {
        std::fprintf (stderr, "vst3_moduleinfo: %s\n", message.c_str());
        return 1;
    }
} // namespace

// Works out the module's path from the bundle's, loads it, gathers its answers in memory between
// ModuleEntry and ModuleExit, and opens the output once all of that has succeeded.
int main (int argc, char** argv)
{
    if (argc != 3)
        return fail ("usage: vst3_moduleinfo <Name.vst3 bundle> <output.json>");

    std::string bundle = argv[1];

    // With a trailing slash the part after the last one would be empty. The size test keeps a lone
    // "/" from being emptied.
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();

    const auto slash = bundle.find_last_of ('/');
    const auto bundleName = bundle.substr (slash == std::string::npos ? 0 : slash + 1);
    // For "/tmp/Pellum.vst3/" the name is "Pellum.vst3" and dot is 6; 6 + 5 equals its length of
    // 11, so the extension is at the end. "Pellum.vst3.bak" fails that test, and a bare ".vst3"
    // fails because dot is 0.
    const auto dot = bundleName.rfind (".vst3");

    if (dot == std::string::npos || dot + 5 != bundleName.size() || dot == 0)
        return fail ("not a .vst3 bundle: " + bundle);

    const auto moduleName = bundleName.substr (0, dot);
    const auto modulePath = bundle + "/Contents/x86_64-linux/" + moduleName + ".so";
    // With RTLD_NOW an unresolved symbol makes this call fail with a message, instead of ending
    // the program in the middle of a later call.
    auto* library = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        return fail (dlerror());

    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = IPluginFactory*(PLUGIN_API*) ();

    auto moduleEntry = reinterpret_cast<EntryFn> (dlsym (library, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<ExitFn> (dlsym (library, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFn> (dlsym (library, "GetPluginFactory"));

    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
        return fail ("the module lacks ModuleEntry, ModuleExit or GetPluginFactory");

    // A VST3 module on Linux must be initialised with its own library handle before its factory is
    // asked for.
    if (! moduleEntry (library))
        return fail ("ModuleEntry failed");

    // Holds everything after the name and version. The version comes first in the output but is
    // known only after the classes have been read.
    std::ostringstream json;
    std::string compatibility, moduleVersion;
    // Failures from here on are stored, not returned, so the references are still released,
    // ModuleExit still runs and one run can report several problems.
    int result = 0;

    if (auto* factory = getFactory())
    {
        PFactoryInfo factoryInfo;
        factory->getFactoryInfo (&factoryInfo);

        // Stays null if the factory lacks the second interface. The class loop then does not run,
        // and the failure is reported after it.
        void* queried = nullptr;
        factory->queryInterface (IPluginFactory2_iid, &queried);
        auto* factory2 = static_cast<IPluginFactory2*> (queried);

        json << "  \"Factory Info\": {\n"
             << "    \"Vendor\": " << quoted (factoryInfo.vendor) << ",\n"
             << "    \"URL\": " << quoted (factoryInfo.url) << ",\n"
             << "    \"E-Mail\": " << quoted (factoryInfo.email) << ",\n"
             << "    \"Flags\": {\n"
             << "      \"Unicode\": " << boolean (factoryInfo.flags & PFactoryInfo::kUnicode) << ",\n"
             << "      \"Classes Discardable\": " << boolean (factoryInfo.flags & PFactoryInfo::kClassesDiscardable)
             << ",\n"
             << "      \"Component Non Discardable\": "
             << boolean (factoryInfo.flags & PFactoryInfo::kComponentNonDiscardable) << "\n"
             << "    }\n"
             << "  },\n";

        std::vector<std::string> classes;

        for (int32 i = 0, n = factory->countClasses(); factory2 != nullptr && i < n; ++i)
        {
            PClassInfo2 info;

            if (factory2->getClassInfo2 (i, &info) != kResultOk)
            {
                result = fail ("getClassInfo2 failed for class " + std::to_string (i));
                continue;
            }

            std::ostringstream c;
            c << "    {\n"
              << "      \"CID\": \"" << uidToString (info.cid) << "\",\n"
              << "      \"Category\": " << quoted (info.category) << ",\n"
              << "      \"Name\": " << quoted (info.name) << ",\n"
              << "      \"Vendor\": " << quoted (info.vendor) << ",\n"
              << "      \"Version\": " << quoted (info.version) << ",\n"
              << "      \"SDKVersion\": " << quoted (info.sdkVersion) << ",\n"
              << "      \"Sub Categories\": " << subCategories (info.subCategories) << ",\n"
              << "      \"Class Flags\": " << info.classFlags << ",\n"
              << "      \"Cardinality\": " << info.cardinality << "\n"
              << "    }";
            classes.push_back (c.str());

            // The first audio effect class decides; later ones do not change the version.
            if (moduleVersion.empty() && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                moduleVersion = info.version;

            if (std::strcmp (info.category, pluginCompatibilityCategory) == 0)
            {
                void* object = nullptr;

                // Asked for by the interface's own ID, which is what makes the cast from void*
                // below valid.
                if (factory->createInstance (info.cid, pluginCompatibilityIid, &object) != kResultOk
                    || object == nullptr)
                {
                    result = fail ("the compatibility class cannot be created");
                    continue;
                }

                auto* compat = static_cast<IPluginCompatibility*> (object);
                StringStream stream;

                if (compat->getCompatibilityJSON (&stream) != kResultTrue)
                    result = fail ("getCompatibilityJSON failed");

                // Copied out because the stream ends with this block, while the text is written
                // after the loop.
                compatibility = stream.text;
                compat->release();
            }
        }

        if (factory2 == nullptr)
            result = fail ("the factory has no IPluginFactory2");

        // Inserted without quoting because it is already a JSON array; with no compatibility class
        // the key is left out.
        if (! compatibility.empty())
            json << "  \"Compatibility\": " << compatibility << ",\n";

        json << "  \"Classes\": [\n";

        // JSON allows no comma after the last element, so that one gets just a newline.
        for (size_t i = 0; i < classes.size(); ++i)
            json << classes[i] << (i + 1 < classes.size() ? ",\n" : "\n");

        json << "  ]\n}\n";

        // The references to the factory have to go before ModuleExit shuts the module down.
        if (factory2 != nullptr)
            factory2->release();

        factory->release();
    }
    else
    {
        result = fail ("GetPluginFactory returned nothing");
    }

    moduleExit();
    // The module stays loaded: unloading JUCE with its statics is not worth
    // the risk in a build tool that is about to exit.

    if (result == 0 && moduleVersion.empty())
        result = fail ("the module exports no audio module class");

    if (result != 0)
        return result;

    // Opening truncates the file, so it waits until here: a run that failed earlier leaves an
    // existing output as it was.
    std::ofstream out (argv[2], std::ios::binary | std::ios::trunc);
    out << "{\n"
        << "  \"Name\": " << quoted (moduleName.c_str()) << ",\n"
        << "  \"Version\": " << quoted (moduleVersion.c_str()) << ",\n"
        << json.str();
    // Closed explicitly so that an error in the last flush, such as a full disk, shows in the
    // stream state that decides the exit code.
    out.close();

    return out ? 0 : fail (std::string ("cannot write ") + argv[2]);
}
