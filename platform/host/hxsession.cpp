/*
 * Builds the process's one session on first use; every later call returns that same object.
 */
#include "platform/host/hxsession.h"

namespace hx {

Session &session()
{
    static Session theSession;
    return theSession;
}

} // namespace hx
