// The filter chains as the application's windows reach them: the engine and
// the store of g_Global, made once a test program (in initTestCase) and gone
// at its end (in cleanupTestCase), and a filter record as the add menu makes
// it.
#pragma once

#include <cstring>

#include "qmyfilterhelper.h"
#include "stdafx.h"
#include "zddialogdriver.h"

namespace zdtest
{

inline bool startFilterStore()
{
    if (!startEngine())
        return false;
    g_Global.pFilterStore = new QMyFilterHelper;
    return true;
}

inline void stopFilterStore()
{
    delete g_Global.pFilterStore;
    g_Global.pFilterStore = nullptr;
    stopEngine();
}

// An enabled filter of that kind with its default values.
inline FILTERITEM defaultFilter(uint32_t type, uint32_t id)
{
    FILTERITEM item;
    std::memset(&item, 0, sizeof(item));
    item.type = type;
    item.enabled = 1;
    item.id = id;
    InitFilterDataDefault(&item);
    return item;
}

} // namespace zdtest
