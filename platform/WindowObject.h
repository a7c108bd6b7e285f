// The object behind a window, kept in the window's pointer-sized user data.
#pragma once

#include <windows.h>

namespace kelvo {

template <class T>
void SetWindowObject(HWND hwnd, T* object) {
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
}

template <class T>
T* WindowObject(HWND hwnd) {
    return reinterpret_cast<T*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace kelvo
