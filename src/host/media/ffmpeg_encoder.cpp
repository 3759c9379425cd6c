/*
 * Turns VGA frames and mono sound samples into one video file through FFmpeg. open picks muxer,
 * codecs and pixel format from the file name and keeps its State only once the header is written.
 * addFrame works out which output frames fall on a VGA frame, draws and converts them; addSound
 * brings samples to the codec's rate and cuts them into blocks. Both end in Encode, which writes
 * the finished packets. close drains the codecs and writes the trailer. The first failure stays in
 * error_ and stops further encoding until the next open.
 */
#include "host/media/ffmpeg_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cassert>
#include <cstring>
#include <vector>

#include "host/media/window_picture.h"
#include "vga/vga.h"

namespace td::media {

namespace {

// Fixed, so that the output does not depend on the machine's cores (x264's
// and libvpx's results depend on their thread count). FFV1's do not: its
// slices are fixed, and one thread for each codes them side by side.
constexpr int kEncoderThreads = 8;
constexpr int kFfv1Slices = 16;
// Opus accepts only a few sample rates, 48 kHz among them, and AAC takes it too, so one rate
// serves both.
constexpr int kBrowserSoundRate = 48000;

// The VGA's frame rate as a fraction.
AVRational VgaFrameRate() {
  AVRational r;
  // Both parts are kept to at most 1 << 30, so they fit AVRational's ints and the products that
  // open forms from them fit in 64 bits.
  av_reduce(&r.num, &r.den, static_cast<std::int64_t>(vga_timing::kDotClockHz),
            vga_timing::kDotsPerFrame, 1 << 30);
  return r;
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct CodecChoice {
  const char* muxer;
  const char* video;
  AVPixelFormat pixels;
  const char* sound;
  AVSampleFormat samples;
};

// Only Matroska takes the drawn picture's own BGR0 layout, which spares it the conversion in
// addFrame. A null sound codec marks a container that is written silent.
CodecChoice ChoiceFor(Container c) {
  switch (c) {
    case Container::Matroska:
      return {"matroska", "ffv1", AV_PIX_FMT_BGR0, "flac", AV_SAMPLE_FMT_S16};
    case Container::Mp4:
      return {"mp4", "libx264", AV_PIX_FMT_YUV420P, "aac", AV_SAMPLE_FMT_FLTP};
    case Container::WebM:
      return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, "libopus", AV_SAMPLE_FMT_S16};
    case Container::AnimatedWebP:
      return {"webp", "libwebp_anim", AV_PIX_FMT_BGRA, nullptr, AV_SAMPLE_FMT_NONE};
  }
  return {};
}

}  // namespace

// Owns every FFmpeg object of one recording. open may return at any step and leave a half-built
// State behind, so the destructor has to cope with members that are still null.
struct FfmpegEncoder::State {
  ~State() {
    avcodec_free_context(&video);
    avcodec_free_context(&sound);
    av_frame_free(&picture);
    av_frame_free(&soundFrame);
    av_packet_free(&packet);
    sws_freeContext(toYuv);
    if (format != nullptr) {
      // The output file has to be closed first: freeing the format context does not close it.
      if (format->pb != nullptr) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  Container container = Container::Matroska;
  VideoSettings settings;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* sound = nullptr;
  // Both streams belong to format and are freed with it.
  AVStream* videoStream = nullptr;
  AVStream* soundStream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* soundFrame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* toYuv = nullptr;
  // Kept between frames, because without a conversion picture points straight into these pixels.
  Picture drawn;
  scale::SharpScaler scaler;
  bool headerWritten = false;

  // Frame-rate conversion: output frame k shows VGA frame
  // floor(k * stepNum / stepDen).
  std::int64_t stepNum = 1, stepDen = 1;
  // Number of the next output frame, which is also its timestamp.
  std::int64_t framesOut = 0;

  // Sound: samples at the codec's rate not yet encoded, the mix-rate
  // samples seen (for the hold), and the samples encoded.
  std::vector<std::int16_t> pending;
  std::int64_t mixSamplesIn = 0;
  std::int64_t soundSamplesOut = 0;
};

FfmpegEncoder::FfmpegEncoder() = default;
FfmpegEncoder::~FfmpegEncoder() = default;

// s_ is set only at the end of a successful open, so a failed open leaves the encoder closed.
bool FfmpegEncoder::isOpen() const { return s_ != nullptr; }

HostResult FfmpegEncoder::fail(const std::string& what, int averror) {
  // Only the first failure is kept; later ones are mostly its consequences, and close can report
  // several in a row.
  if (!error_) {
    std::string message = path_ + ": " + what;
    if (averror != 0) message += " (" + AvError(averror) + ")";
    error_ = HostError{message, 1};
  }
  return error_;
}

HostResult FfmpegEncoder::open(const std::string& path, const VideoSettings& settings) {
  assert(s_ == nullptr);
  path_ = path;
  // Clearing the error and the count lets the same object record again after close.
  error_.reset();
  framesIn_ = 0;
  const std::optional<Container> container = ContainerFor(path);
  if (!container) return fail("unknown kind of video: the name must end in .mkv, .mp4, .webm or .webp");
  // 4:2:0 video stores colour at half the width and half the height, so odd sizes would not
  // divide. The rule holds for every container.
  if (settings.width < 2 || settings.height < 2 || settings.width % 2 != 0 ||
      settings.height % 2 != 0) {
    return fail("the video's width and height must be even");
  }
  const AVRational vgaRate = VgaFrameRate();
  // A rate of 0 means the VGA's own. Staying below that rate means that a VGA frame gives at most
  // one output frame.
  if (settings.fps < 0 || (settings.fps > 0 && av_cmp_q(AVRational{settings.fps, 1}, vgaRate) >= 0)) {
    return fail("the frame rate must be below the VGA's 70.086");
  }
  // Failures come back as values, in one line each; nothing of FFmpeg's own.
  av_log_set_level(AV_LOG_QUIET);
  auto s = std::make_unique<State>();
  s->container = *container;
  s->settings = settings;
  const CodecChoice choice = ChoiceFor(*container);
  const AVRational rate = settings.fps > 0 ? AVRational{settings.fps, 1} : vgaRate;
  // VGA frame = floor(k * vgaRate / rate).
  s->stepNum = std::int64_t{vgaRate.num} * rate.den;
  // At 60 frames a second the step is about 1.168: output frames 0 to 5 show VGA frames 0 to 5,
  // and output frame 6 shows floor(7.008) = 7, so VGA frame 6 is dropped. At the VGA's own rate
  // the step is exactly 1.
  s->stepDen = std::int64_t{vgaRate.den} * rate.num;

  int err = avformat_alloc_output_context2(&s->format, nullptr, choice.muxer, path.c_str());
  if (err < 0 || s->format == nullptr) return fail("cannot set up the container", err);
  // Keeps build- and time-dependent data, such as library version strings, out of the file.
  s->format->flags |= AVFMT_FLAG_BITEXACT;
  // Such containers store the codec's setup data once in their header, so the encoder must be told
  // before it is opened to hand it over there and not within the packets.
  const bool globalHeader = (s->format->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  // The pictures.
  const AVCodec* videoCodec = avcodec_find_encoder_by_name(choice.video);
  if (videoCodec == nullptr) return fail(std::string("FFmpeg has no ") + choice.video + " encoder");
  s->video = avcodec_alloc_context3(videoCodec);
  if (s->video == nullptr) return fail("out of memory");
  AVCodecContext* v = s->video;
  v->width = settings.width;
  v->height = settings.height;
  v->pix_fmt = choice.pixels;
  // One tick is one output frame, so timestamps are plain frame numbers.
  v->time_base = av_inv_q(rate);
  v->framerate = rate;
  v->sample_aspect_ratio = AVRational{1, 1};
  v->thread_count = kEncoderThreads;
  v->flags |= AV_CODEC_FLAG_BITEXACT;
  if (globalHeader) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  switch (*container) {
    case Container::Matroska:
      // Version 3, in slices coded in parallel, with Golomb-Rice codes:
      // twice as fast as its range coder for a third more bytes.
      v->level = 3;
      v->slices = kFfv1Slices;
      v->thread_count = kFfv1Slices;
      av_dict_set(&options, "coder", "0", 0);
      av_dict_set(&options, "context", "0", 0);
      break;
    case Container::Mp4:
      av_dict_set(&options, "preset", "veryfast", 0);
      av_dict_set(&options, "crf", "16", 0);
      av_dict_set(&options, "profile", "high", 0);
      break;
    case Container::WebM:
      av_dict_set(&options, "deadline", "realtime", 0);
      av_dict_set(&options, "cpu-used", "8", 0);
      av_dict_set(&options, "crf", "24", 0);
      av_dict_set(&options, "row-mt", "1", 0);
      // The value is a power of two: 2 allows up to 4 tile columns, which can be coded in
      // parallel.
      av_dict_set(&options, "tile-columns", "2", 0);
      // With crf set, a zero bit rate selects constant quality; any other value would act as a
      // ceiling on the rate.
      v->bit_rate = 0;
      break;
    case Container::AnimatedWebP:
      // Lossless: lossy animated WebP updates only the blocks that changed
      // by more than its tolerance, so the background's slow colour drift
      // leaves stale bands behind. Lossless is also the smaller file here.
      av_dict_set(&options, "lossless", "1", 0);
      av_dict_set(&options, "compression_level", "6", 0);
      break;
  }
  if (choice.pixels == AV_PIX_FMT_YUV420P) {
    // Video sites and browsers take untagged HD video for BT.709.
    v->colorspace = AVCOL_SPC_BT709;
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    // These fields only label the stream. The conversion set up below uses the same matrix and
    // range, so the two must change together or the colours will shift.
    v->color_range = AVCOL_RANGE_MPEG;
  }
  err = avcodec_open2(v, videoCodec, &options);
  // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed before the
  // error check, on success and failure alike.
  av_dict_free(&options);
  if (err < 0) return fail(std::string("cannot start the ") + choice.video + " encoder", err);
  s->videoStream = avformat_new_stream(s->format, nullptr);
  if (s->videoStream == nullptr) return fail("out of memory");
  // Copied after avcodec_open2, since the codec's setup data exists only from then on.
  avcodec_parameters_from_context(s->videoStream->codecpar, v);
  s->videoStream->time_base = v->time_base;
  s->videoStream->avg_frame_rate = rate;

  s->picture = av_frame_alloc();
  s->packet = av_packet_alloc();
  if (s->picture == nullptr || s->packet == nullptr) return fail("out of memory");
  s->picture->format = choice.pixels;
  s->picture->width = settings.width;
  s->picture->height = settings.height;
  // For BGR0 the frame gets no buffer of its own; addFrame lends it the drawn pixels.
  if (choice.pixels != AV_PIX_FMT_BGR0) {
    if ((err = av_frame_get_buffer(s->picture, 0)) < 0) return fail("out of memory", err);
    // Source and target have the same size, so only the pixel format changes. The accurate and
    // bit-exact flags keep the result the same whichever CPU instructions are used.
    s->toYuv = sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGR0, settings.width,
                              settings.height, choice.pixels, SWS_POINT | SWS_ACCURATE_RND |
                              SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (s->toYuv == nullptr) return fail("cannot set up the colour conversion");
    // RGB in full range to BT.709 YUV in the video range.
    sws_setColorspaceDetails(s->toYuv, sws_getCoefficients(SWS_CS_ITU709), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
  }

  // The sound.
  if (settings.mixRate > 0 && choice.sound != nullptr) {
    // When this block is skipped, s->sound stays null, and addSound and close take that as a
    // recording without sound.
    const AVCodec* soundCodec = avcodec_find_encoder_by_name(choice.sound);
    if (soundCodec == nullptr) return fail(std::string("FFmpeg has no ") + choice.sound + " encoder");
    s->sound = avcodec_alloc_context3(soundCodec);
    if (s->sound == nullptr) return fail("out of memory");
    AVCodecContext* a = s->sound;
    a->sample_fmt = choice.samples;
    // FLAC keeps the mix rate, so a Matroska file holds the samples unchanged; the other
    // containers get them resampled in addSound.
    a->sample_rate = *container == Container::Matroska ? settings.mixRate : kBrowserSoundRate;
    a->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    a->time_base = AVRational{1, a->sample_rate};
    a->bit_rate = *container == Container::Matroska ? 0 : 160000;
    a->flags |= AV_CODEC_FLAG_BITEXACT;
    if (globalHeader) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((err = avcodec_open2(a, soundCodec, nullptr)) < 0) {
      return fail(std::string("cannot start the ") + choice.sound + " encoder", err);
    }
    s->soundStream = avformat_new_stream(s->format, nullptr);
    if (s->soundStream == nullptr) return fail("out of memory");
    avcodec_parameters_from_context(s->soundStream->codecpar, a);
    s->soundStream->time_base = a->time_base;
    s->soundFrame = av_frame_alloc();
    if (s->soundFrame == nullptr) return fail("out of memory");
  }

  // The file is created or truncated only now, after the encoders have started, so a missing codec
  // or a refused setting leaves an existing file untouched.
  if ((err = avio_open(&s->format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
    return fail("cannot create", err);
  }
  AVDictionary* muxOptions = nullptr;
  // The index at the front, so that a browser can start playing at once.
  if (*container == Container::Mp4) av_dict_set(&muxOptions, "movflags", "+faststart", 0);
  if (*container == Container::AnimatedWebP) av_dict_set(&muxOptions, "loop", "0", 0);  // for ever
  // All streams must exist by now. The muxer may replace their time bases here, which is why
  // Encode rescales every packet.
  err = avformat_write_header(s->format, &muxOptions);
  av_dict_free(&muxOptions);
  if (err < 0) return fail("cannot write the header", err);
  s->headerWritten = true;
  // Until this move, each early return destroys the State and closes whatever it had opened.
  s_ = std::move(s);
  return std::nullopt;
}

namespace {

// Sends one frame (null: the end) and writes every packet that comes out.
int Encode(AVFormatContext* format, AVCodecContext* codec, AVStream* stream, AVFrame* frame,
           AVPacket* packet) {
  // The loop below empties the codec on every call, so it has room for the next frame here. After
  // a null frame it accepts no more.
  int err = avcodec_send_frame(codec, frame);
  if (err < 0) return err;
  for (;;) {
    err = avcodec_receive_packet(codec, packet);
    // EAGAIN means that the codec wants more input, EOF that it is drained. A call that yields no
    // packet is normal, as encoders may hold frames back.
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return 0;
    if (err < 0) return err;
    // From codec ticks to stream ticks: frame 6 at 1/60 s becomes 100 in a stream that counts
    // milliseconds.
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    // The muxer takes over the packet's data and leaves the packet blank for the next round. It
    // may hold packets back to order sound and pictures by time.
    err = av_interleaved_write_frame(format, packet);
    if (err < 0) return err;
  }
}

// One block of sound in the codec's sample format, stamped in samples.
int EncodeSound(AVFormatContext* format, AVCodecContext* codec, AVStream* stream, AVFrame* f,
                AVPacket* packet, const std::int16_t* in, int count, std::int64_t pts) {
  // This also clears the format fields, so they are set anew for each block. The codec may still
  // refer to the previous buffer, hence a fresh one each time.
  av_frame_unref(f);
  f->format = codec->sample_fmt;
  f->sample_rate = codec->sample_rate;
  f->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  f->nb_samples = count;
  if (int err = av_frame_get_buffer(f, 0); err < 0) return err;
  if (codec->sample_fmt == AV_SAMPLE_FMT_FLTP) {
    auto* out = reinterpret_cast<float*>(f->data[0]);
    // Scales to -1.0 up to just under 1.0: -32768 gives -1.0 and 16384 gives 0.5. Mono has a
    // single plane, data[0].
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]) / 32768.0f;
  } else {
    std::memcpy(f->data[0], in, static_cast<std::size_t>(count) * sizeof(std::int16_t));
  }
  f->pts = pts;
  return Encode(format, codec, stream, f, packet);
}

}  // namespace

HostResult FfmpegEncoder::addFrame(const Frame& frame) {
  // Tested before the assertion, so after a failed open the calls return its error.
  if (error_) return error_;
  assert(s_ != nullptr);
  State& s = *s_;
  // Counts dropped frames too, since the rate conversion depends on the position in the VGA's
  // sequence.
  const auto vgaIndex = static_cast<std::int64_t>(framesIn_++);
  // The output frames whose moment falls on this VGA frame: k with
  // floor(k * stepNum / stepDen) == vgaIndex.
  while (s.framesOut * s.stepNum < (vgaIndex + 1) * s.stepDen) {
    // Drawn inside the loop, so a dropped VGA frame costs no drawing.
    DrawAsWindow(frame, s.settings.width, s.settings.height, s.drawn, s.scaler);
    const auto* rgb = reinterpret_cast<const std::uint8_t*>(s.drawn.pixels.data());
    const int rgbPitch = s.settings.width * 4;
    if (s.toYuv == nullptr) {
      // The encoder copies a frame that it does not own.
      s.picture->data[0] = const_cast<std::uint8_t*>(rgb);
      s.picture->linesize[0] = rgbPitch;
    } else {
      // The encoder may still refer to the last picture's buffer; if so, this gives the frame a
      // new one before it is overwritten.
      int err = av_frame_make_writable(s.picture);
      if (err < 0) return fail("out of memory", err);
      const std::uint8_t* planes[1] = {rgb};
      sws_scale(s.toYuv, planes, &rgbPitch, 0, s.settings.height, s.picture->data,
                s.picture->linesize);
    }
    s.picture->pts = s.framesOut++;
    if (int err = Encode(s.format, s.video, s.videoStream, s.picture, s.packet); err < 0) {
      return fail("cannot write the picture", err);
    }
  }
  return std::nullopt;
}

HostResult FfmpegEncoder::addSound(std::span<const std::int16_t> samples) {
  if (error_) return error_;
  assert(s_ != nullptr);
  State& s = *s_;
  if (s.sound == nullptr) return std::nullopt;
  const std::int64_t from = s.settings.mixRate;
  const std::int64_t to = s.sound->sample_rate;
  if (from == to) {
    s.pending.insert(s.pending.end(), samples.begin(), samples.end());
  } else {
    // Output sample i holds mix-rate sample floor(i * from / to): sample j
    // fills outputs ceil(j * to / from) up to ceil((j + 1) * to / from).
    for (std::int16_t sample : samples) {
      // The count runs on across calls, so the result does not depend on how the caller divides
      // the sound.
      const std::int64_t j = s.mixSamplesIn++;
      const std::int64_t first = (j * to + from - 1) / from;
      // From 32000 to 48000, sample 0 fills outputs 0 and 1 (end = 79999 / 32000 = 2) and sample 1
      // fills only output 2 (end = 3). If the mix rate were the higher one, some samples would
      // fill none.
      const std::int64_t end = ((j + 1) * to + from - 1) / from;
      s.pending.insert(s.pending.end(), static_cast<std::size_t>(end - first), sample);
    }
  }
  // The block length that the codec fixed when it was opened. With blocks of 1024 and 2500 samples
  // pending, two are sent and 452 wait for the next call.
  const auto frameSize = static_cast<std::size_t>(s.sound->frame_size);
  std::size_t used = 0;
  while (s.pending.size() - used >= frameSize) {
    const int err = EncodeSound(s.format, s.sound, s.soundStream, s.soundFrame, s.packet,
                                s.pending.data() + used, static_cast<int>(frameSize),
                                s.soundSamplesOut);
    if (err < 0) return fail("cannot write the sound", err);
    s.soundSamplesOut += static_cast<std::int64_t>(frameSize);
    used += frameSize;
  }
  // Removed once after the loop, so the remaining samples are moved only once.
  s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(used));
  return std::nullopt;
}

HostResult FfmpegEncoder::close() {
  // Not open: returns the error of a failed open or of the last recording, if there was one.
  if (s_ == nullptr) return error_;
  State& s = *s_;
  // FFmpeg accepts a block shorter than the codec's frame size only as the last one, so the
  // remainder waits until here.
  if (!error_ && s.sound != nullptr && !s.pending.empty()) {
    // The last, shorter block of sound.
    const int err = EncodeSound(s.format, s.sound, s.soundStream, s.soundFrame, s.packet,
                                s.pending.data(), static_cast<int>(s.pending.size()),
                                s.soundSamplesOut);
    // The results of fail are dropped in this method because error_ keeps the first one, which is
    // returned at the end.
    if (err < 0) fail("cannot write the sound", err);
    s.soundSamplesOut += static_cast<std::int64_t>(s.pending.size());
    s.pending.clear();
  }
  if (!error_) {
    // A null frame makes the codec give out the pictures it still holds.
    if (int err = Encode(s.format, s.video, s.videoStream, nullptr, s.packet); err < 0) {
      fail("cannot write the picture", err);
    }
  }
  if (!error_ && s.sound != nullptr) {
    if (int err = Encode(s.format, s.sound, s.soundStream, nullptr, s.packet); err < 0) {
      fail("cannot write the sound", err);
    }
  }
  if (!error_) {
    // Needs every packet to be written first, as it completes the file's index.
    if (int err = av_write_trailer(s.format); err < 0) fail("cannot finish the file", err);
  }
  if (s.format->pb != nullptr) {
    // Read before closing, which frees the context that holds it. The file is closed even after an
    // earlier failure.
    const int pending = s.format->pb->error;
    const int closed = avio_closep(&s.format->pb);
    if (pending < 0) fail("write error", pending);
    if (closed < 0) fail("write error", closed);
  }
  s_.reset();
  return error_;
}

}  // namespace td::media

