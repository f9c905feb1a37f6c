/*
 * Keeps an ordered list of filter entries for each source name, under m_mutex. add refuses the
 * reserved id, a command checkVideoFilter rejects and a duplicate id. edit either toggles an
 * entry's enabled flag or replaces its command. remove drops one entry or, with kAllFilters, the
 * whole chain. chain returns a copy taken under the lock, and specs works on that copy.
 */
#include "filters/filterchains.h"

#include "core/log.h"
#include "filters/filtercheck.h"
#include "media/filterrunner.h"

namespace zd::filters
{
namespace
{

bool accepted(const std::string& cmd)
{
    // An empty filter passes unchecked; it is stored but left out of specs.
    if (isEmptyFilter(cmd))
        return true;
    std::string why;
    if (checkVideoFilter(cmd, why))
        return true;
    Log::write(ZD_LOG_ERROR, "Filter refused: %s (%s)", cmd.c_str(), why.c_str());
    return false;
}

} // namespace

std::vector<media::FilterSpec> FilterChains::specs(const std::string& source) const
{
    std::vector<media::FilterSpec> out;
    // Built from the copy chain() returns, so the lock is not held here; entry order is kept.
    for (const FilterEntry& e : chain(source)) {
        if (!isEmptyFilter(e.cmd))
            out.push_back(media::FilterSpec{e.id, e.enabled, e.cmd});
    }
    return out;
}

int FilterChains::add(const std::string& source, int type, bool enabled, const std::string& cmd,
                      uint32_t id)
{
    if (id == kAllFilters) {
        Log::write(ZD_LOG_ERROR, "Filter refused: id %u is reserved", id);
        return 0;
    }
    // Checked before the lock is taken, so validation never holds m_mutex.
    if (!accepted(cmd))
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // operator[] creates the source's list on its first add.
        std::vector<FilterEntry>& list = m_chains[source];
        for (const FilterEntry& e : list) {
            if (e.id == id) {
                Log::write(ZD_LOG_ERROR, "Filter refused: id %u is already in the chain", id);
                return 0;
            }
        }
        list.push_back(FilterEntry{id, type, enabled, cmd});
    }
    return 1;
}

int FilterChains::edit(const std::string& source, uint32_t id, const std::string& cmd)
{
    // Only the exact texts "enabled=1" and "enabled=0" toggle the flag and skip the check; any
    // other text is validated and replaces the command.
    const bool switchOn = cmd == "enabled=1";
    const bool switchOff = cmd == "enabled=0";
    if (!switchOn && !switchOff && !accepted(cmd))
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_chains.find(source);
        if (it == m_chains.end())
            return 0;
        auto e = it->second.begin();
        while (e != it->second.end() && e->id != id)
            ++e;
        if (e == it->second.end())
            return 0;
        if (switchOn || switchOff)
            e->enabled = switchOn;
        else
            e->cmd = cmd;
    }
    return 1;
}

int FilterChains::remove(const std::string& source, uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_chains.find(source);
    // Clearing all filters of an unknown source succeeds; removing one id from it fails.
    if (it == m_chains.end())
        return id == kAllFilters ? 1 : 0;
    if (id == kAllFilters) {
        m_chains.erase(it);
        return 1;
    }
    std::vector<FilterEntry>& list = it->second;
    for (auto e = list.begin(); e != list.end(); ++e) {
        if (e->id == id) {
            // add keeps ids unique within a chain, so the first match is the only one.
            list.erase(e);
            return 1;
        }
    }
    return 0;
}

std::vector<FilterEntry> FilterChains::chain(const std::string& source) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_chains.find(source);
    return it == m_chains.end() ? std::vector<FilterEntry>() : it->second;
}

} // namespace zd::filters
