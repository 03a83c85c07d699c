// The VST3 entry point. JUCE's factory registers the processor component and
// the edit controller; this one hands those through and adds a third class,
// the plug-in compatibility class, that tells hosts which older class IDs the
// component stands in for (none yet: Pellum 3 is the first VST3 release).
// JUCE's own entry point is renamed to juceGetPluginFactory at compile time
// (see payload/CMakeLists.txt).

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/vsttypes.h>

#include "PluginCompatibility.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

// Hidden here, so the renamed JUCE entry point is not exported from the module.
extern "C" __attribute__ ((visibility ("hidden"))) Steinberg::IPluginFactory* PLUGIN_API juceGetPluginFactory();

namespace pellum
{
    namespace
    {
        using namespace Steinberg;

        // JUCE's scheme for its class IDs: two fixed words, then the
        // manufacturer and plug-in codes.
        const TUID compatibilityCid =
            INLINE_UID (0xABCDEF01, 0xC0A71B1E, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

        // The size is taken from the type, since an array parameter is really a pointer and sizeof
        // (a) would give the pointer's size.
        bool sameUid (const TUID a, const TUID b)
        {
            return std::memcmp (a, b, sizeof (TUID)) == 0;
        }

        // COM-style reference counting shared by the two classes below.
        template <typename Object>
        class RefCounted
        {
        public:
            uint32 addRefImpl() { return ++refCount; }

            // Takes the object as an argument because this base has no virtual destructor: the
            // delete has to go through the full type.
            uint32 releaseImpl (Object* self)
            {
                // The result of the decrement is kept in a local. Only the thread that brings the
                // count to zero deletes, and refCount must not be read after that.
                const auto remaining = --refCount;

                if (remaining == 0)
                    delete self;

                return remaining;
            }

        private:
            // Starts at 1, the reference that belongs to whoever created the object.
            std::atomic<uint32> refCount { 1 };
        };

        // The object behind the added class. It carries one finished JSON text, and a host gets it
        // through Factory::createInstance and ends it with its last release.
        class Compatibility final : public IPluginCompatibility, private RefCounted<Compatibility>
        {
        public:
            // A componentCid of "AB12" would give [{"New": "AB12", "Old": []}]. The ID goes in
            // unescaped, which is fine for the hex text that uidToString makes.
            explicit Compatibility (std::string componentCid)
                : json ("[{\"New\": \"" + componentCid + "\", \"Old\": []}]")
            {
            }

            tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) override
            {
                if (stream == nullptr)
                    return kInvalidArgument;

                int32 written = 0;
                const auto size = (int32) json.size();

                // A short write counts as a failure, since a cut-off array is not valid JSON.
                return stream->write (const_cast<char*> (json.data()), size, &written) == kResultOk && written == size
                           ? kResultTrue
                           : kResultFalse;
            }

            tresult PLUGIN_API queryInterface (const TUID interfaceId, void** obj) override
            {
                if (sameUid (interfaceId, FUnknown_iid) || sameUid (interfaceId, pluginCompatibilityIid))
                {
                    // The caller receives a reference of its own and has to release it.
                    addRef();
                    *obj = this;
                    return kResultOk;
                }

                *obj = nullptr;
                return kNoInterface;
            }

            uint32 PLUGIN_API addRef() override { return addRefImpl(); }
            uint32 PLUGIN_API release() override { return releaseImpl (this); }

        private:
            const std::string json;
        };

        // Shows the wrapped factory's classes at their own indexes and the compatibility class
        // right after them. With two wrapped classes, indexes 0 and 1 are passed on, index 2 is
        // answered here and countClasses returns 3.
        class Factory final : public IPluginFactory3, private RefCounted<Factory>
        {
        public:
            // Takes over the caller's reference to the wrapped factory; the destructor gives it
            // back. The class count is read once, so the index of the added class cannot shift
            // while a host walks the list.
            explicit Factory (IPluginFactory3* wrapped)
                : inner (wrapped)
                , innerCount (wrapped->countClasses())
            {
                for (int32 i = 0; i < innerCount; ++i)
                {
                    PClassInfo info;

                    // Picks the component by category, not by position, so the edit controller's
                    // ID is passed over. If several classes had this category, the last would be
                    // used.
                    if (inner->getClassInfo (i, &info) == kResultOk
                        && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                        componentCid = uidToString (info.cid);
                }
            }

            ~Factory() { inner->release(); }

            // The single source for the three class info getters, so a host sees the same data
            // whichever of them it calls.
            static PClassInfo2 compatibilityInfo()
            {
                return { compatibilityCid,
                         PClassInfo::kManyInstances,
                         pluginCompatibilityCategory,
                         JucePlugin_Name " Compatibility",
                         0,
                         "",
                         JucePlugin_Manufacturer,
                         JucePlugin_VersionString,
                         kVstVersionString };
            }

            tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
            int32 PLUGIN_API countClasses() override { return innerCount + 1; }

            tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
            {
                // Everything but the added index goes on unchanged, so the wrapped factory also
                // judges negative and too large ones.
                if (index != innerCount)
                    return inner->getClassInfo (index, info);

                if (info == nullptr)
                    return kInvalidArgument;

                // The older structure has room for just these four fields, so the rest of the
                // record is dropped.
                const auto full = compatibilityInfo();
                *info = PClassInfo (full.cid, full.cardinality, full.category, full.name);
                return kResultOk;
            }

            tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
            {
                if (index != innerCount)
                    return inner->getClassInfo2 (index, info);

                if (info == nullptr)
                    return kInvalidArgument;

                *info = compatibilityInfo();
                return kResultOk;
            }

            tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
            {
                if (index != innerCount)
                    return inner->getClassInfoUnicode (index, info);

                if (info == nullptr)
                    return kInvalidArgument;

                // Widens the 8-bit strings of the record to the UTF-16 ones of PClassInfoW.
                info->fromAscii (compatibilityInfo());
                return kResultOk;
            }

            tresult PLUGIN_API createInstance (FIDString cid, FIDString interfaceId, void** obj) override
            {
                // The null test comes first because sameUid would read through the pointer.
                if (cid == nullptr || ! sameUid (cid, compatibilityCid))
                    return inner->createInstance (cid, interfaceId, obj);

                auto* object = new Compatibility (componentCid);
                // The new object starts with one reference. If the interface is known, the count
                // goes 1, 2, 1 and the caller holds the one left; if not, it goes 1, 0, the object
                // deletes itself and obj has been set to null.
                const auto result = object->queryInterface (interfaceId, obj);
                object->release();
                return result;
            }

            tresult PLUGIN_API setHostContext (FUnknown* context) override { return inner->setHostContext (context); }

            tresult PLUGIN_API queryInterface (const TUID interfaceId, void** obj) override
            {
                if (sameUid (interfaceId, FUnknown_iid) || sameUid (interfaceId, IPluginFactory_iid)
                    || sameUid (interfaceId, IPluginFactory2_iid) || sameUid (interfaceId, IPluginFactory3_iid))
                {
                    // One pointer serves all four IDs because each of these interfaces extends the
                    // one before it.
                    addRef();
                    *obj = static_cast<IPluginFactory3*> (this);
                    return kResultOk;
                }

                *obj = nullptr;
                return kNoInterface;
            }

            uint32 PLUGIN_API addRef() override { return addRefImpl(); }
            uint32 PLUGIN_API release() override { return releaseImpl (this); }

        private:
            IPluginFactory3* const inner;
            const int32 innerCount;
            // Upper-case hex, as uidToString writes it; handed to each Compatibility object.
            std::string componentCid;
        };
    } // namespace
} // namespace pellum

// Gives the host a wrapper around JUCE's factory, or null when that factory is missing or does not
// offer IPluginFactory3, which the wrapper needs for its Unicode and host context calls.
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    using namespace Steinberg;

    auto* juceFactory = juceGetPluginFactory();

    if (juceFactory == nullptr)
        return nullptr;

    void* factory3 = nullptr;
    const auto result = juceFactory->queryInterface (IPluginFactory3_iid, &factory3);
    // Dropped before the result is checked, so both outcomes give up this first reference. On
    // success the one from queryInterface keeps the factory alive.
    juceFactory->release();

    if (result != kResultOk || factory3 == nullptr)
        return nullptr;

    // The wrapper owns the reference that queryInterface returned; each
    // caller gets its own wrapper and releases it when done.
    return new pellum::Factory (static_cast<IPluginFactory3*> (factory3));
}
