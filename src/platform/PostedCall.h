#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

// Calls that reach a component later, from the message loop, only if it is
// still there by then.
namespace ot::platform
{
    // fn (component, arguments...) while the component lives; nothing after.
    template <typename ComponentType, typename Fn>
    auto whileThere (juce::Component::SafePointer<ComponentType> target, Fn fn)
    {
        return [target, fn = std::move (fn)] (auto&&... arguments) mutable
        {
            if (auto* component = target.getComponent())
                fn (*component, std::forward<decltype (arguments)> (arguments)...);
        };
    }

    template <typename ComponentType, typename Fn>
    auto whileThere (ComponentType* target, Fn fn)
    {
        return whileThere (juce::Component::SafePointer<ComponentType> (target), std::move (fn));
    }

    // fn (component) from the message loop, after what is queued there now.
    // Any thread may post, given a pointer made on the message thread.
    template <typename Target, typename Fn>
    void post (Target target, Fn fn)
    {
        juce::MessageManager::callAsync (whileThere (target, std::move (fn)));
    }

    // fn (component) from the message loop, ms later.
    template <typename Target, typename Fn>
    void postAfter (int ms, Target target, Fn fn)
    {
        juce::Timer::callAfterDelay (ms, whileThere (target, std::move (fn)));
    }
} // namespace ot::platform
