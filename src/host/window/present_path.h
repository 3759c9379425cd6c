// Which way the window puts its frames on the screen.
//
// Cpu: the frame is scaled on the CPU (sharp_scale.h) straight into X
// shared memory that the display reads (x_shm_presenter.h, or where that
// cannot be had, the window's own surface); no renderer, so no GL driver
// is loaded. Gpu: the frame goes up as a
// texture and SDL's renderer scales it on the graphics card.
//
// A software GL (Mesa's llvmpipe, softpipe or swrast) does the GPU's work
// on the CPU, far more of it than the CPU path; so Gpu is only chosen
// where a graphics card can render: the machine must have a DRM render
// node (/dev/dri/renderD*), and the renderer that SDL then creates must not
// be a software one (otherwise the window falls back to Cpu). The user
// forces either with TALLDRIFTER_PRESENT=cpu or =gpu.
#pragma once

#include <string_view>

namespace td::window {

enum class PresentPath { Cpu, Gpu };

// What the machine suggests before any renderer exists. `forced` is the
// value of TALLDRIFTER_PRESENT (nullptr when unset; other values are
// ignored); `renderNode` whether a DRM render node exists.
PresentPath ChoosePresentPath(const char* forced, bool renderNode);
// True when TALLDRIFTER_PRESENT names a path.
bool PresentPathForced(const char* forced);

// Whether a renderer of this SDL name and GL_RENDERER string (empty when
// not GL) draws on the CPU.
bool SoftwareRenderer(std::string_view sdlName, std::string_view glRenderer);

// Whether /dev/dri holds a render node.
bool HasRenderNode();

}  // namespace td::window
