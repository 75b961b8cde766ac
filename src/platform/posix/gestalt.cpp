// gestalt.cpp - the process-wide selector table (a small locked map).
#include "platform/gestalt.h"

#include <map>
#include <mutex>

static std::mutex s_gestalt_lock;                    // guards s_gestalt_table
static std::map<uint32_t, kro_word> s_gestalt_table;  // selector -> value

kro_int gestalt_register(uint32_t selector, kro_word value)
{
    std::lock_guard<std::mutex> hold(s_gestalt_lock);
    s_gestalt_table[selector] = value;
    return 0;
}

kro_int gestalt_get(uint32_t selector, kro_word *value)
{
    std::lock_guard<std::mutex> hold(s_gestalt_lock);
    auto it = s_gestalt_table.find(selector);
    if (it == s_gestalt_table.end())
        return -1;
    if (value)
        *value = it->second;
    return 0;
}
