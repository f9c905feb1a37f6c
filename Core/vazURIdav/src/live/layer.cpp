/*
 * Keeps a layer's placement and its last composed rectangle in packed 64-bit atomics, so the GUI
 * thread writes them while the compositor and the mixer read them without locks. The kind block
 * sits behind its own mutex instead. The rectangle word packs four signed 16-bit fields; the look
 * word packs alpha, enabled, volume and z.
 */
#include "live/layer.h"

#include "vazURIdav_reports.h"

#include <cstring>

namespace zd::live
{

namespace
{

// Four 16-bit fields in one word; every value fits (coordinates are bounded
// by kMaxCoordinate).
uint64_t pack(int a, int b, int c, int d)
{
    // Each value is cut to 16 bits in two's complement; for example x = -5 is stored as 0xFFFB in
    // the top field, and field turns it back into -5.
    return (uint64_t(uint16_t(int16_t(a))) << 48) | (uint64_t(uint16_t(int16_t(b))) << 32) |
           (uint64_t(uint16_t(int16_t(c))) << 16) | uint64_t(uint16_t(int16_t(d)));
}

int field(uint64_t word, int index)
{
    return int16_t(uint16_t(word >> (48 - 16 * index)));
}

} // namespace

Layer::Layer(LayerHost& host, std::string key, unsigned long number, int kind)
    : m_host(host), m_key(std::move(key)), m_number(number), m_kind(kind), m_id([] {
          // A function-local static atomic counter: ids start at 1 and, being taken with one
          // atomic increment, are never handed out twice, even across threads.
          static std::atomic<uint64_t> next{1};
          return next++;
      }())
{
    setPlacement(Placement{});
}

Layer::Block Layer::block() const
{
    std::lock_guard<std::mutex> lock(m_blockMutex);
    return m_block;
}

void Layer::storeBlock(const Block& block)
{
    std::lock_guard<std::mutex> lock(m_blockMutex);
    m_block = block;
}

void Layer::reportSize(int width, int height)
{
    // Width goes into bits 16 to 31 and height into bits 0 to 15; for example 1920x1080 gives 1920
    // * 65536 + 1080 = 125830200.
    report(ZD_MSG_DEVICE_OPENED,
           (static_cast<long long>(width & 0xFFFF) << 16) | (height & 0xFFFF));
}

Placement Layer::placement() const
{
    const uint64_t rect = m_rect.load();
    const uint64_t look = m_look.load();
    Placement p;
    p.x = field(rect, 0);
    p.y = field(rect, 1);
    p.width = field(rect, 2);
    p.height = field(rect, 3);
    p.alpha = int(look >> 56);
    // The look word holds alpha in bits 56 to 63, enabled at bit 48, volume in bits 40 to 47 and z
    // in the low 32 bits.
    p.enabled = ((look >> 48) & 1) != 0;
    p.volume = int((look >> 40) & 0xFF);
    p.z = int(look & 0xFFFFFFFFu);
    return p;
}

void Layer::setPlacement(const Placement& p)
{
    m_rect.store(pack(p.x, p.y, p.width, p.height));
    m_look.store((uint64_t(p.alpha & 0xFF) << 56) | (uint64_t(p.enabled ? 1 : 0) << 48) |
                 (uint64_t(p.volume & 0xFF) << 40) | uint64_t(uint32_t(p.z)));
}

void Layer::setComposedRect(int x, int y, int w, int h)
{
    m_composed.store(pack(x, y, w, h));
    // The flag is set after the rectangle is stored, so composedRect answers false until a
    // rectangle has been drawn once.
    m_composedSet.store(true);
}

bool Layer::composedRect(int out[4]) const
{
    if (!m_composedSet.load())
        return false;
    const uint64_t r = m_composed.load();
    for (int i = 0; i < 4; ++i)
        out[i] = field(r, i);
    return true;
}

} // namespace zd::live
