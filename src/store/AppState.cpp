#include "store/AppState.h"

namespace skrivo {

AppState& App() {
    static AppState state;
    return state;
}

} // namespace skrivo
