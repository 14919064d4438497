// PNG through GDI+ from and to memory streams.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>
#include <vector>

#include "platform/win32/ui/gdiplus_session.h"
#include "ui/paint/png_codec.h"

namespace ui {

namespace {

// A stream over a copy of the bytes; null on failure.
IStream* StreamOf(const std::string& bytes) {
  // A movable block of zero bytes comes back discarded and cannot be locked, so empty input still
  // asks for one byte.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
  if (!memory) return nullptr;
  void* p = GlobalLock(memory);
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, which frees it on its last Release; only when creation
  // fails is it still ours to free.
  if (CreateStreamOnHGlobal(memory, TRUE, &stream) != S_OK) {
    GlobalFree(memory);
    return nullptr;
  }
  return stream;
}

bool PngEncoder(CLSID& clsid) {
  UINT count = 0, size = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
  // The size is in bytes and more than count records: the strings they point to, MimeType among
  // them, lie in the same buffer, which must therefore outlive the loop.
  std::vector<unsigned char> buffer(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (std::wcscmp(codecs[i].MimeType, L"image/png") == 0) {
      clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

}  // namespace

bool DecodePng(const std::string& bytes, Bitmap& out) {
  EnsureGdiplus();
  // Only PNG: GDI+ would also take other formats, which the skin does not use.
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
  IStream* stream = StreamOf(bytes);
  if (!stream) return false;
  bool ok = false;
  {
    // The inner block destroys the GDI+ bitmap before the stream is released, because GDI+ may
    // read from the stream as long as the bitmap lives.
    Gdiplus::Bitmap decoded(stream);
    if (decoded.GetLastStatus() == Gdiplus::Ok) {
      const int w = static_cast<int>(decoded.GetWidth()), h = static_cast<int>(decoded.GetHeight());
      // Widened before multiplying: 65536 by 65536 is 4294967296, which would overflow a 32-bit
      // int.
      if (w > 0 && h > 0 && static_cast<long long>(w) * h <= kMaxPicturePixels) {
        Bitmap bitmap(w, h);
        Gdiplus::BitmapData data = {};
        data.Width = w;
        data.Height = h;
        data.Stride = w * 4;
        data.PixelFormat = PixelFormat32bppPARGB;
        data.Scan0 = bitmap.pixels.data();
        Gdiplus::Rect rect(0, 0, w, h);
        // With the user buffer flag GDI+ converts to premultiplied pixels straight into bitmap, by
        // the stride and Scan0 set above; a picture 3 wide has rows of 12 bytes.
        if (decoded.LockBits(&rect, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                             PixelFormat32bppPARGB, &data) == Gdiplus::Ok) {
          decoded.UnlockBits(&data);
          // The caller's bitmap changes only here, so every failure leaves it as it was.
          out = std::move(bitmap);
          ok = true;
        }
      }
    }
  }
  stream->Release();
  return ok;
}

bool EncodePng(const Bitmap& bitmap, std::string& out) {
  EnsureGdiplus();
  if (bitmap.width <= 0 || bitmap.height <= 0) return false;
  CLSID png;
  if (!PngEncoder(png)) return false;
  IStream* stream = nullptr;
  if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK) return false;
  bool ok = false;
  {
    // Wraps the caller's pixels without copying them; the const_cast only satisfies the
    // constructor, as saving just reads.
    Gdiplus::Bitmap image(bitmap.width, bitmap.height, bitmap.width * 4, PixelFormat32bppPARGB,
                          reinterpret_cast<BYTE*>(const_cast<uint32_t*>(bitmap.pixels.data())));
    ok = image.Save(stream, &png, nullptr) == Gdiplus::Ok;
  }
  if (ok) {
    HGLOBAL memory = nullptr;
    STATSTG stat = {};
    // The memory block can be larger than what was written, so the length comes from Stat. The
    // handle stays the stream's: copy before Release, never free it here.
    ok = GetHGlobalFromStream(stream, &memory) == S_OK && stream->Stat(&stat, STATFLAG_NONAME) == S_OK;
    if (ok) {
      const char* p = static_cast<const char*>(GlobalLock(memory));
      out.assign(p, static_cast<size_t>(stat.cbSize.QuadPart));
      GlobalUnlock(memory);
    }
  }
  stream->Release();
  return ok;
}

}  // namespace ui
