// The compiled members of LocalConnection written so far: the class says
// that connections are not supported here. The other members wait for their
// bodies (they raise Error 1001 until then).
#include "library/api/net/FixedAnswers.h"

namespace tolvane::aot::api {

bool LocalConnection::get_isSupported(::tolvane::LocalConnectionClass* self, MethodEnv* env)
{
    return answerFixed(self, env, false);
}

}  // namespace tolvane::aot::api
