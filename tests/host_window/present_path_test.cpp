// The choice between the CPU and the GPU presentation.
#include "host/window/present_path.h"

#include <gtest/gtest.h>

namespace td::window {
namespace {

// The forced word wins only on an exact, case-sensitive match: "GPU" without a render node gives
// Cpu, as an unset value would, because an unknown word leaves the choice to the node.
TEST(PresentPath, ForcedByTheUserOrChosenByTheRenderNode) {
  struct Case {
    const char* forced;
    bool renderNode;
    PresentPath path;
  };
  const Case cases[] = {
      {nullptr, false, PresentPath::Cpu}, {nullptr, true, PresentPath::Gpu},
      {"cpu", true, PresentPath::Cpu},    {"gpu", false, PresentPath::Gpu},
      {"GPU", false, PresentPath::Cpu},   {"", true, PresentPath::Gpu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChoosePresentPath(c.forced, c.renderNode), c.path)
        << (c.forced != nullptr ? c.forced : "(unset)") << " " << c.renderNode;
  }
  EXPECT_TRUE(PresentPathForced("cpu"));
  EXPECT_FALSE(PresentPathForced("fast"));
  EXPECT_FALSE(PresentPathForced(nullptr));
}

// The driver name "software" is enough by itself; for the others the renderer string decides. A
// search for "LLVM" would not do, since the Radeon's hardware string contains it too; "llvmpipe"
// has to be told apart from it.
TEST(PresentPath, SoftwareRenderersAreKnownByName) {
  EXPECT_TRUE(SoftwareRenderer("software", ""));
  EXPECT_TRUE(SoftwareRenderer("opengl", "llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(SoftwareRenderer("opengles2", "softpipe"));
  EXPECT_TRUE(SoftwareRenderer("opengl", "Software Rasterizer"));
  EXPECT_FALSE(SoftwareRenderer("opengl", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)"));
  EXPECT_FALSE(SoftwareRenderer("opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
  EXPECT_FALSE(SoftwareRenderer("opengles2", ""));
}

}  // namespace
}  // namespace td::window
