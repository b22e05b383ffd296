#pragma once

#include <QAudioFormat>
#include <QByteArrayView>
#include <vector>

namespace korvatelis {

// Appends the whole frames in `bytes` (interleaved, in `format`) to `mono` as samples of full scale
// +-1, channels averaged. Bytes of an incomplete last frame are left out; a format Qt cannot
// describe (no sample format or no channels) gives nothing.
void AppendMonoSamples(QByteArrayView bytes, const QAudioFormat& format, std::vector<float>& mono);

}  // namespace korvatelis
