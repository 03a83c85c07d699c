#pragma once

#include <juce_core/juce_core.h>

// Reads bytes that are already in memory (the executable's embedded archives)
// in place, without a copy, and gives back to the kernel the pages it has
// read past. Mapped file pages count in a process's resident memory just as
// copies do, so without this an install would grow by the whole archive.
namespace ot::install
{
    class InPlaceStream final : public juce::InputStream
    {
    public:
        InPlaceStream (const void* data, size_t size);

        // Gives back every page of the bytes.
        ~InPlaceStream() override;

        juce::int64 getTotalLength() override { return (juce::int64) size; }
        bool isExhausted() override { return position >= size; }
        juce::int64 getPosition() override { return (juce::int64) position; }
        bool setPosition (juce::int64 newPosition) override;
        int read (void* destBuffer, int maxBytesToRead) override;

        // Hands back the whole pages of [from, to) of the bytes. Clean pages
        // of a file are dropped, to be read again from the file should they be
        // needed; other memory is only paged out, so no byte is ever lost.
        void giveBack (size_t from, size_t to);

        // Bytes read past before they are given back, and read ahead.
        static constexpr size_t window = 1 << 20;

    private:
        // True when dropping the pages loses nothing: each is a file's page
        // (or shared memory), or has never been touched.
        bool droppable (size_t firstPage, size_t pages);

        const char* const data;
        const size_t size;
        const size_t pageSize;
        size_t position = 0;
        size_t givenBackTo = 0; // within the current run of reads
        size_t readAheadTo = 0;
        int pagemap = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InPlaceStream)
    };
} // namespace ot::install
