/*
 * Declares the counting interrupt handler under an unmangled C name.
 */
#pragma once

extern "C" void xFrameHandler(void);
