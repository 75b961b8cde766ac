// wavcheck.cpp - reads the WAVE file the test external soundwatch writes,
// with JUCE's own WAVE reader: six channels of 16 bits at 44,100 Hz, four
// frames, sample k of frame f being (6 f + k) * 100. Exits 0 when all of it
// holds, else 1 after saying what differs.
//
//   kro_wavcheck FILE
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kro_wavcheck FILE\n");
        return 2;
    }
    juce::WavAudioFormat wave;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wave.createReaderFor(new juce::FileInputStream(juce::File(argv[1])), true));
    if (!reader) {
        std::printf("wavcheck: JUCE does not read %s\n", argv[1]);
        return 1;
    }
    if (reader->numChannels != 6 || reader->bitsPerSample != 16 || reader->lengthInSamples != 4 ||
        reader->sampleRate != 44100.0) {
        std::printf("wavcheck: %u channels, %u bits, %lld frames, %g Hz\n", reader->numChannels,
                    reader->bitsPerSample, (long long)reader->lengthInSamples, reader->sampleRate);
        return 1;
    }
    juce::AudioBuffer<float> samples(6, 4);
    reader->read(&samples, 0, 4, 0, true, true);
    for (int f = 0; f < 4; f++) {
        for (int k = 0; k < 6; k++) {
            int value = juce::roundToInt(samples.getSample(k, f) * 32768.0f);
            if (value != (6 * f + k) * 100) {
                std::printf("wavcheck: frame %d channel %d holds %d\n", f, k, value);
                return 1;
            }
        }
    }
    std::printf("wavcheck: six channels of 16 bits, four frames, as written\n");
    return 0;
}
