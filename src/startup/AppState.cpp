#include "startup/AppState.h"

namespace skrivo {

AppState& App() {
    static AppState state;
    return state;
}

} // namespace skrivo
