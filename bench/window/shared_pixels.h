// The window's surface as the window's measuring programs model it: System
// V shared memory (4 KiB pages), as SDL's X11 framebuffer has it.
#pragma once

#include <sys/shm.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace td::bench {

class SharedPixels {
 public:
  explicit SharedPixels(std::size_t pixels) {
    const int id = shmget(IPC_PRIVATE, pixels * 4, IPC_CREAT | 0600);
    void* at = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);  // freed with the last detach
    if (at == reinterpret_cast<void*>(-1)) {
      std::perror("shared memory for the window's pixels");
      std::exit(1);
    }
    pixels_ = static_cast<std::uint32_t*>(at);
  }
  ~SharedPixels() { shmdt(pixels_); }
  SharedPixels(const SharedPixels&) = delete;
  SharedPixels& operator=(const SharedPixels&) = delete;
  std::uint32_t* data() { return pixels_; }

 private:
  std::uint32_t* pixels_ = nullptr;
};

}  // namespace td::bench
