/*
 * Drives GLib's default context from JUCE's message loop, without blocking it. Each pump finishes
 * the round the previous one prepared, by polling, checking and dispatching, and then prepares the
 * next. The waiting in between is left to JUCE, through watched descriptors, a timer or an async
 * update.
 */
#include "GlibLoop.h"

#include <poll.h>

#include <algorithm>

namespace ot::access::bridge
{
    GlibLoop::GlibLoop()
        : context (api.g_main_context_default())
    {
    }

    GlibLoop::~GlibLoop()
    {
        cancelPendingUpdate();
        stopTimer();

        // The registered callbacks hold this object's pointer, so none may outlive it.
        for (const auto& [fd, events] : watched)
            juce::LinuxEventLoop::unregisterFdCallback (fd);
    }

    void GlibLoop::timerCallback()
    {
        // JUCE timers repeat; stopping makes this a single shot, and pump sets the next one.
        stopTimer();
        pump();
    }

    void GlibLoop::pump()
    {
        if (! api.g_main_context_acquire (context))
        {
            startTimer (5); // another thread runs it just now
            return;
        }

        // The first call has no earlier round to finish.
        if (prepared)
        {
            std::vector<pollfd> ready;

            for (const auto& f : fds)
                ready.push_back ({ f.fd, (short) f.events, 0 });

            ::poll (ready.data(), (nfds_t) ready.size(), 0);

            for (size_t i = 0; i < fds.size(); ++i)
                fds[i].revents = (gushort) ready[i].revents;

            if (api.g_main_context_check (context, priority, fds.data(), (gint) fds.size()))
                api.g_main_context_dispatch (context);
        }

        const auto due = api.g_main_context_prepare (context, &priority) != FALSE;
        gint timeout = -1;
        fds.resize (std::max<size_t> (fds.size(), 8));
        auto count = api.g_main_context_query (context, priority, &timeout, fds.data(), (gint) fds.size());

        // The query returns how many descriptors it needs, which may be more than fit: with 8
        // slots and 11 needed, it is asked again with 11.
        if ((size_t) count > fds.size())
        {
            fds.resize ((size_t) count);
            count = api.g_main_context_query (context, priority, &timeout, fds.data(), (gint) fds.size());
        }

        fds.resize ((size_t) count);
        prepared = true;
        api.g_main_context_release (context);

        watch();

        // A timeout of 40 starts a 40 ms timer; a negative one leaves the waking to the
        // descriptors.
        if (due || timeout == 0)
            triggerAsyncUpdate();
        else if (timeout > 0)
            startTimer (timeout);
        else
            stopTimer();
    }

    void GlibLoop::watch()
    {
        std::map<int, short> wanted;

        // GLib may list a descriptor more than once, so its events are merged into one
        // registration.
        for (const auto& f : fds)
            wanted[f.fd] |= (short) f.events;

        for (auto it = watched.begin(); it != watched.end();)
        {
            const auto w = wanted.find (it->first);

            if (w != wanted.end() && w->second == it->second)
            {
                ++it;
                continue;
            }

            // Also reached when only the events changed; the loop below then registers the
            // descriptor anew.
            juce::LinuxEventLoop::unregisterFdCallback (it->first);
            it = watched.erase (it);
        }

        for (const auto& [fd, events] : wanted)
        {
            if (watched.count (fd) != 0)
                continue;

            juce::LinuxEventLoop::registerFdCallback (
                fd, [this] (int) { pump(); }, events);
            watched[fd] = events;
        }
    }
} // namespace ot::access::bridge
