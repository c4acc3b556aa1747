// The background picture: a device-independent bitmap read whole from a file into one
// movable global block, with its palette and its painting into a device context.
#pragma once

#include <cstdint>
#include <string>

#include "tavrin/windows.h"

// The block holds the file from its info header on (the 14-byte file header is dropped).
// It is locked only inside the operations below, so the system may move it between them;
// `address` is valid only while locked. Lock, Unlock, Free and Load return 1 for success
// and 0 for failure.
class DibImage {
 public:
  constexpr DibImage() = default;
  ~DibImage();
  DibImage(const DibImage&) = delete;
  DibImage& operator=(const DibImage&) = delete;

  // Makes `address` valid; locks do not nest, so one Unlock undoes any number of Locks.
  UINT Lock();
  // Clears `address` and unlocks the block; 1 if the block is then no longer locked.
  UINT Unlock();
  // Releases the block; 1 if one was held.
  UINT Free();
  // Replaces any bitmap held (released first, whatever happens next) by the file's contents
  // after its first 14 bytes; 1 if the file was read.
  UINT Load(LPCSTR path);

  // Number of colour-table entries; the block must be locked (0 otherwise, and 0 when the
  // block is too short to hold the fields it reads).
  UINT NumColors();
  // A logical palette of the colour table, owned by the caller; 0 on failure.
  HPALETTE BuildPalette();
  // Paints `source` (null: the whole picture) of the bitmap into `destination` (null: the
  // source's own place and size), stretched when the sizes differ, with `palette` selected
  // as foreground palette for the call unless it is 0. Returns the scan lines the output
  // call reports, 0 when nothing could be painted.
  int16_t Paint(HDC dc, const RECT* destination = nullptr, const RECT* source = nullptr,
                HPALETTE palette = nullptr);
  // Why BuildPalette and Paint refuse the bitmap held (its form or its size), in a few
  // words for the user; empty when they accept it.
  std::string WhyUnusable();

  HGLOBAL handle = nullptr;  // the block; null when no bitmap is held
  BYTE* address = nullptr;   // the block's first byte while locked, else null
};

// The program's background picture, empty until loaded. Constructed before WinMain runs;
// its destructor frees whatever it still holds at exit.
extern DibImage BackgroundPicture;
