// The editor's start: from launching build/app/quorel to its first frame on
// the screen (the file QUOREL_TEST_READY names appears once that frame is
// drawn), beside its floor, this program launched as an empty window: SDL
// started, a 1400 x 900 window with an OpenGL 3.3 context, cleared and shown
// once. Each iteration starts both, one after the other, in new processes on
// the same display; `ratio` is the editor's median time over the floor's,
// `first_ratio` the same for the first (cold) launch of each, `cpu_ratio`
// the processor time (all threads) each took to its first frame, the steadier
// figure on a loaded machine. Goal: ratio <= 1.3. BM_PhotoResident, below,
// weighs the memory that opening a photo adds to the running editor.
//
// Both run with a home folder of their own, kept for the run: the first
// launch writes the editor's settings and layout, the others read them, as a
// user's launches do. Also reported: the memory each has resident at its
// first frame (`rss_mb`, `floor_rss_mb`).
//
// scripts/bench startup (it needs a display; scripts/bench gives it one).
// QRL_BENCH_EDITOR=path/to/quorel times another build of the editor (the one
// before a change, in the same run).
//
// Before and after libcurl, libcups and libheif were opened on first use
// (106 libraries at start, then 72; the process reached main after 20 ms of
// processor time, then 9), two runs each in turns at load 11-12: ratio 2.50
// and 2.44 before, 2.08 and 1.87 after; cpu_ratio 2.31 and 2.37 (184 and
// 190 ms) before, 2.13 and 1.86 (162 and 154 ms) after. What is left above
// the floor, in processor time: the first frame (about 50 ms: the font atlas
// and the interface's shaders 13, the interface 5, drawing it on software
// OpenGL 33), the App's start (17: fonts 5, canvas shaders 5, commands and
// the script engine 3) and the splash (7).
//
// Then the splash's picture decoded, and the interface fonts loaded and their
// atlas built, on other threads while SDL starts and the window opens (on the
// main thread they had taken 40-95 ms and 70-85 ms of a launch at load 15-21),
// two runs each in turns at load 8-10 (own display, one thread for software
// OpenGL): median_s 0.496 and 0.463 before, 0.439 and 0.429 after; ratio 1.57
// and 1.61 before, 1.60 and 1.45 after (the floor's median moved between 0.28
// and 0.32 s). What is left above the floor, timed inside a launch at load
// 15: the driver's first shader compilation (50-90 ms once a display, any
// shader; later ones come from Mesa's cache in under 1 ms), the first frame's
// drawing (80 ms building the software renderer's shader variants, with its
// cache, and 65-110 ms drawing at the swap), Dear ImGui's device objects, the
// interface (30 ms) and the script engine (20 ms).
//
// Then, with a window and no plugins waiting, the script engine built after
// the first frame (its making was four fifths of the App's shared start), the
// game controllers' subsystem started after it (5 ms of the first frame
// finding devices), and the splash shown once the main window is made when
// its picture was still being decoded (the main thread had waited 18 ms for
// it). Timed inside a launch at load 7-12 before: SDL_Init 40-60 ms, the
// splash 18, making the OpenGL window 140-185 (as the floor's), the App's
// start 22-60 (the first shader compilation 7-25 of it), the first frame
// 80-125 (the interface 10-15, drawing on software OpenGL 60-110). Four runs
// each in turns at load 20-28 (the machine shared with seven builds): ratio
// 1.33, 1.35, 1.37, 1.39 before, 1.75, 1.16, 1.50, 1.19 after; cpu_ratio
// 1.37, 1.23, 1.16, 1.23 before, 1.18, 1.22, 1.29, 1.12 after: at that load
// the spread is wider than the change, which wants a quiet machine to show.
//
// Then the splash's picture decoded by our own PNG reader (libdeflate) rather
// than LodePNG: the same bytes, 16.5 ms against 44 ms on its thread at load
// 37. Five runs each in turns at load 24-31: ratio 1.31, 1.46, 1.17, 1.63,
// 1.70 before, 1.68, 1.83, 1.34, 1.45, 1.55 after; cpu_ratio 1.18, 1.48,
// 1.38, 1.32, 1.49 before, 1.41, 1.41, 1.48, 1.32, 1.40 after: the spread is
// far wider than the change. Timed inside a launch (seven launches each,
// twice, load 32), the largest part above the floor is the relaunch that
// gives the C library's allocator large pages (platform/large_pages.h): it
// loads the 72 libraries a second time. main's own start (RunEditor) came at
// 343-395 ms (270-280 ms of processor time) against 199-206 ms (121-136)
// when launched with the setting already in the environment, and the first
// frame at 1370-1431 ms against 1105-1173 ms: a fifth of the launch, more
// than what stands above the goal. The floor loads its 64 libraries once.
// Nearly all of a load is the dynamic loader mapping and relocating and the
// kernel's page faults (perf); static constructors take under a millisecond.
// The rest, at load 35: SDL_Init 70-135 ms and making the window 380-500 ms
// (as the floor's), the App's start 17 ms (the canvas shaders 7), the first
// frame 170 ms (the interface 11-14, the start canvas 8-30, the drawing
// calls 36 and the swap, where software OpenGL draws, 90).
//
// Then the relaunch dropped for a while. What it bought was the first large page of each
// big block from malloc: the C library writes its head into a block's first
// page before handing it out, so the large pages asked for afterwards began
// at the second, and the first came as 512 small pages. That page is now made
// one large page at once, and a file read whole is no longer cleared before
// it is read. Opening the 64 MB and 640 MB projects of bench_project_file took
// 2,653 and 9,092 page faults without the C library's setting against 97 and
// 403 with it; now 97-100 and 405-406 either way. Also libjpeg, libtiff and
// libwebp opened on first use (72 libraries at start, then 66; a program that
// only loads them reaches main after 9 ms more of processor time, at load
// 40). Five runs each in turns at load 30-35, the setting in neither
// environment (the editor before relaunched itself with it): ratio 1.43, 1.58,
// 1.60, 1.39, 1.41 before, 1.26, 1.49, 1.24, 1.40, 1.59 after; cpu_ratio 1.30,
// 1.40, 1.32, 1.42, 1.36 before, 1.24, 1.33, 1.45, 1.28, 1.42 after. Timed
// inside a launch at load 30-40, in processor time: reaching main 70-210 ms
// (a program that loads the same libraries and nothing else: 66-127),
// SDL_Init 62-72 and making the window 310-445 (as the floor's), the App's
// start 60-85 (the driver's first shader compilation 41-66 of it, most of it
// the driver's own allocations, whichever shader comes first), the first
// frame 220-300 (the interface 16-37, the start canvas 9-21, the drawing
// calls 70-108 and the swap 80-105).
//
// Then the relaunch brought back: on a quiet machine (load 1-1.5), in turns
// with the build before (same libraries opened late, the first large page
// made at once, no relaunch), three runs each: ratio 1.45, 1.44, 1.40
// without, 1.41, 1.42, 1.37 with; cpu_ratio 1.47, 1.49, 1.46 without, 1.43,
// 1.45, 1.39 with. Without the setting the many small blocks of the start
// come in small pages, which costs more than loading the libraries twice.
//
// Then the relaunch dropped again, the start's small blocks kept on large
// pages another way: at the top of main the heap grows once by 24 MB (in
// blocks below the allocator's mapping size, freed again but for the highest,
// so the range stays one free block the allocator neither gives back nor
// treats otherwise), and the kernel makes that range large pages at once
// (MADV_COLLAPSE, Linux 6.1 on; older kernels still relaunch). The heap grows
// no further before the first frame. Page faults of a launch to its first
// frame and out: 8,520-8,620 with the relaunch, 7,870-7,920 without (8,000
// with the setting in the environment, 12,050-12,170 with large pages off).
// The kernel's part took 8-177 ms at load 33, mostly waiting on other
// processors, so it is done on a thread of its own while SDL starts. In turns
// with the build before (own display, load 33-37), three runs each: ratio
// 1.59, 1.43, 1.09 before, 1.31, 1.25, 1.11 after; cpu_ratio 1.48, 1.34, 1.30
// before, 0.98, 1.11, 1.05 after (with the kernel's part on the main thread,
// three runs each: ratio 1.83, 1.34, 1.84 before, 1.40, 1.22, 1.66 after;
// cpu_ratio 1.41, 1.42, 1.36 before, 1.03, 1.21, 1.20 after). Three more
// runs each at load 28-31: ratio 1.55, 1.48, 1.41 before, 1.39, 1.57, 1.36
// after; cpu_ratio 1.46, 1.50, 1.40 before, 1.34, 1.19, 1.25 after: better
// by a tenth to a fifth in processor time, the goal not shown at this load
// (a quiet machine would tell; what stands above the floor is as before
// but for the second load of the libraries). The memory a
// photo adds (BM_PhotoResident) stays: 66 and 63 MB, the empty editor 120 MB
// either way. On a quieter machine (load 5.4-5.7, the editor and its floor
// kept off the two cores a CI run held), three runs: ratio 1.26, 1.28, 1.30;
// cpu_ratio 1.27, 1.25, 1.27; first_ratio 1.35, 1.29, 1.21.
// Then timed again inside a launch (seven launches, median, load 4-7, own
// display, software OpenGL on one thread), main thread's processor time:
// reaching main 13 ms (the dynamic loader's own part about 1 ms: 16 libraries
// named by the program, 505 relocations before main, the other 8,010 bound
// lazily), SDL_Init 19, making the window 59 (as the floor's), the App's
// start 8 (the OpenGL context 2.3, Dear ImGui's backends 1, the canvas
// shaders 2.9, the shared start 1.3), the first frame 68: the interface 7,
// the canvases 0.6, the drawing calls 9.5 (the software driver's shader
// variants, from Mesa's cache: 123 ms without it) and the swap 46-52, where
// the software driver draws the window's pixels (29 ms on four of its
// threads). Binding every symbol at start (-z now, LD_BIND_NOW) changed
// nothing measurable (reaching main 14.8 against 13.1 ms, the rest within
// the spread); -Bsymbolic and the visibility flags do nothing for a program
// that exports 58 symbols. Three runs at load 2.8: ratio 1.81, 1.91, 1.70;
// cpu_ratio 1.80, 1.83, 1.66 (the floor 115-123 ms, the editor 209-232).
// What stands above the floor is the first frame's drawing on the software
// driver, which the floor's one clear does not do.
// Tried and dropped: a shared OpenGL context on a second thread compiling a
// shader while the main thread works on, to take the driver's first
// compilation off the first frame's path: the software driver's first
// compilation is the context's own, not the process's (the main context's
// first still took 68-322 ms after the other's, 118-314 ms without, load 35).
// Measured again beside the change that redraws played frames by their
// rectangles (nothing on the start's path changed), five runs each in turns,
// own display, load 25-32: ratio 1.79, 2.16, 1.95, 1.44, 1.64 before, 2.15,
// 1.51, 1.84, 1.85, 1.69 after; cpu_ratio 1.65, 1.71, 1.65, 1.72, 1.77
// before, 1.70, 1.72, 1.63, 1.68, 1.84 after. At that load the floor's own
// median moved between 0.15 and 0.20 s.
// Then less drawn under what covers it in the first frame (and every whole
// frame): the dock's empty colour only in the gaps between areas (and an
// empty centre), no longer over the whole window, and each area's background
// only where its window leaves it uncovered (the window draws its own); on
// the software driver each such layer is drawn at the swap. The window's
// pixels are the same (compared with the build before, light theme, at the
// start canvas and the welcome window). Five runs each in turns, own
// display, load 4.3-5.1: ratio 1.70, 1.75, 1.68, 1.70, 1.57 before, 1.69,
// 1.58, 1.61, 1.48, 1.56 after; cpu_ratio 1.66, 1.66, 1.63, 1.69, 1.65
// before, 1.71, 1.58, 1.49, 1.56, 1.61 after. Tried and dropped: the C
// library's allocator told to keep 8 MB freed at a heap's top (mallopt
// M_TRIM_THRESHOLD, for the played frames' heap churn, below in
// playback_bench.py): that fixes its mapping threshold too, and beside the
// build before (the setting through GLIBC_TUNABLES, five runs each in turns
// at load 5-14, bench_editor_waits) the filters and the map to PNG got
// slower (medians: Invert 0.056 -> 0.071 s, Blur8 0.177 -> 0.223 s, map to
// PNG 0.126 -> 0.172 s); with the mapping threshold also set to 32 MB, the
// 2 GiB open got slower (three runs each in turns at load 9-16: ratio 0.77,
// 0.62, 0.93 -> 1.11, 1.30, 1.78).
// Then the first frame profiled as scripts/bench runs it (own 1024 x 768
// display, software OpenGL on the main thread), timed inside a launch: the
// swap (25-31 ms against the floor's 10) was the software driver shading
// 1.73 M pixels of triangles over the window's 0.79 M, three quarters of it
// in the shaders it compiled; the drawing calls (10 ms) were the driver
// compiling its per-state code, 6 ms of it the triangle set-up that Mesa
// keeps in no cache (a floor for any program that draws a triangle); the
// interface (7-8 ms) spent a third listing the computer's fonts for the
// closed Text dialog. Also, the first frame was not the window the user
// then sees: the panels sat a menu bar's height too high, the canvas outside
// its area (the centre filled with the empty colour beneath it) and the tab
// strips empty, all moved by the next frame. Since: two frames laid out and
// not drawn come first (the first frame shown is the settled window, pixel
// for pixel the fifth frame of the build before, light and dark theme,
// FreeType or not, 1024 x 768 and 1400 x 900); the fonts' texture is clamped
// at its edges, which the driver samples on a quicker path with the same
// pixels (2-3 ms of the swap); a canvas window's background is drawn only
// below its canvas area; the Text dialog lists fonts once asked for. Pixels
// drawn: 1.24 M. Timed inside a launch after (medians of nine, load 8): the
// App's start 9 ms (the context 2.7, Dear ImGui's shaders and font texture
// with the canvas shaders 5), the three passes of the interface 3.0, the
// drawing calls 9.2, the swap 21 (the floor's: its context 8, its swap 10).
// The floor now asks for its window as the editor does (the same context
// attributes, one swap a frame, the editor's size where the screen is
// smaller than 1400 x 900); before, it had a depth buffer and a window
// larger than the screen. Five runs each in turns, own display, load
// 3.3-3.8: ratio 1.79, 1.66, 1.53, 1.62, 1.70 before, 1.60, 1.46, 1.38,
// 1.62, 1.56 after; cpu_ratio 1.54, 1.55, 1.52, 1.57, 1.50 before, 1.52,
// 1.42, 1.42, 1.53, 1.44 after; five more each at load 17-19 (when the
// machine's cores run faster, the floor's median 0.11-0.13 s): ratio 1.52,
// 1.39, 1.46, 1.43, 1.54 before, 1.64, 1.43, 1.53, 1.49, 1.39 after;
// cpu_ratio 1.57, 1.48, 1.46, 1.46, 1.51 before, 1.47, 1.37, 1.46, 1.45,
// 1.35 after: the spread is wider than the change there. The goal of 1.3 is
// not shown on the software driver. What stands above the floor: the first
// frame's drawing on the software driver (about 20 ms: its set-up code and
// the shading, which the floor's one clear does not do), the App's start
// (9 ms, the driver's first shader compilations most of it), the splash
// (3-5 ms of the main thread's processor time, up to 15 ms waiting on the X
// server) and the interface (3 ms).
// Then the threads started before the first frame looked at, as they compete
// with the main thread while SDL starts and the window opens: at main's top
// the heap's large pages made on a thread (platform/large_pages.h), before
// SDL_Init the splash's picture decoded, after it the interface fonts' atlas
// made, and the software driver's threads with the context (none with
// LP_NUM_THREADS=0, as scripts/bench runs it); SDL_Init starts a thread of its
// own, as the floor's does. Nothing else (the worker pool, the memory kept
// ready, the settings writer) starts before the first frame is shown. Timed
// inside a launch (medians of 40 in turns, own display, load 3.3), wall and
// main thread's processor time in ms: the floor's SDL_Init 25.4 and 19.3, its
// window 66.7 and 60.5; the editor's SDL_Init 29.4 and 19.1, its window 68.2
// and 61.6, the App's start 9.9 and 8.6, the first frame 42.5 and 36.5. Each
// moved, in turns (9-40 launches, load 1.9-3.3): with the fonts made after
// the window, the window took 56.6 ms (49.1 of processor time) but the App's
// start then waited for them (25.7-26.7 ms); with the large pages made after
// the window, SDL_Init took the floor's time (25.9) and the window 67.8-68.4;
// with the fonts made before SDL_Init (sized for a scale of 1), the window
// 64.5 and SDL_Init 34.8. From launch to first frame (medians of 50 launches
// each in turns, load 2.6-2.7): the floor 107 ms, the build before 159, the
// large pages after the window 166, after the first frame 168, the fonts
// before SDL_Init 162, the large pages, the fonts and the splash all after
// the window 180 (60 each at load 2.8: 170 before, 170 with the fonts before
// SDL_Init). Five runs each in turns of scripts/bench startup, load 4.8-8.4,
// ratio and cpu_ratio: 1.64/1.49, 1.46/1.37, 1.39/1.41, 1.46/1.36, 1.51/1.42
// before; the large pages after the window 1.63/1.40, 1.60/1.41, 1.58/1.40,
// 1.43/1.37, 1.52/1.46; after the first frame 1.68/1.56, 1.50/1.54,
// 1.61/1.51, 1.56/1.64, 1.67/1.59; the fonts after the window 1.62/1.47,
// 1.49/1.39, 1.54/1.34, 1.65/1.40, 1.66/1.42; the splash decoded after the
// window (on the main thread) 1.47/1.41, 1.60/1.45, 1.53/1.46, 1.62/1.31,
// 1.49/1.56; all three after the window 1.74/1.42, 1.60/1.40, 1.81/1.47,
// 1.92/1.64, 1.75/1.36. At load 5.1-7.7, the fonts before SDL_Init: 1.53/1.37,
// 1.38/1.32, 1.49/1.43, 1.42/1.43, 1.56/1.50 against 1.75/1.30, 1.69/1.63,
// 1.46/1.43, 1.51/1.45, 1.46/1.44 before. None kept: the threads cost the
// main thread a few ms while the window opens, less than what their work
// would add to its path once moved. The window's few ms over the floor's
// stayed with none of the three running beside it (66.4 against 60.8 ms,
// nine launches at load 2.4).
// Then the start's heap made large pages another way: the range the heap grew
// by is given fresh memory marked for large pages (MADV_HUGEPAGE) in place of
// the kernel making its small pages large (MADV_COLLAPSE) on a thread while
// SDL starts; each 2 MB then comes as one large page at its first touch, on
// the main thread, with no thread and no kernel work the main thread's own
// mappings wait behind (only while the process has one thread; else as
// before). Timed inside a launch (medians of 30 in turns, own display, load
// 5-7), wall and main thread's processor time in ms: SDL_Init 27.0/17.0
// before, 23.9/16.4 after (the floor's 19.5/16.7); launch to first frame
// 164.6/130.4 before, 156.9/131.5 after (the floor 106.0/89.2). At the first
// frame the heap held 20-22 MB of large pages in every launch (before, 0 in
// one launch of six, the kernel's part not done yet: 12,243 page faults
// against 7,556-7,933), page faults 7,379-7,707; the memory a photo adds
// stays (BM_PhotoResident: the empty editor 119 MB, 64 MB added; 120 and 61
// before). Also the splash's repaint for the exposure its own showing brings
// (the picture was painted once the window was up) waits until the first
// frame is shown: it had waited on the X server for the picture's copy
// (1.0 ms of processor time, 4-6 ms of the launch). Launch to first frame,
// medians of 60 launches each in turns with the floor (load 4.7-6.8): 249.6
// and 222.0 ms without, 233.9 and 213.6 with (the floor 158.5 and 153.5);
// of 40 (load 6.4-8.7): 298.8 and 248.2 without, 284.1 and 255.9 with. The
// machine ran slower then: the floor's launch took 150-195 ms against 106
// an hour before. Five runs each in turns of this benchmark, both changes
// against the build before them, load 11-17: ratio 1.98, 1.51, 1.66, 1.61,
// 1.58 before (median 1.61), 1.48, 1.63, 1.44, 1.50, 1.28 after (median
// 1.48); cpu_ratio 1.47, 1.43, 1.42, 1.44, 1.48 before, 1.46, 1.48, 1.45,
// 1.51, 1.40 after; five more each at load 16.6-20: ratio 1.49, 1.37,
// 1.66, 1.47, 1.54 before (median 1.49; median_s 0.213-0.264, median
// 0.249), 1.31, 1.34, 1.50, 1.55, 1.46 after (median 1.46; median_s
// 0.192-0.216, median 0.210); cpu_ratio 1.42, 1.48, 1.45, 1.52, 1.49
// before, 1.35, 1.50, 1.51, 1.46, 1.48 after; launch to first frame,
// medians of 60 launches each in turns (load 10.8-15.4): 260.5 ms before,
// 243.2 after, the floor 170.7 (ratio 1.53 and 1.43). Both changes take
// waiting off the path, not processor time. What stands above the floor, timed inside a launch at load 5-7
// (main thread, wall/processor ms): the first frame's drawing calls 9.2/9.2
// and swap 22.2/19.3 against the floor's swap 6.3/3.7 (software OpenGL:
// about 7,000 triangles over 1.16 M pixels, mostly glyphs' small
// triangles), the splash 7.5/2.8 (mostly waiting on the X server: making its
// window and the picture's copy), the App's start 9.7/9.1 (the context 2.7,
// Dear ImGui's shaders and font texture 3.8, its backends 1.2, the shared
// start 1.5) and the interface's three passes about 3. Tried and dropped: drawing
// less under what covers it in the first frame. The canvas area's fill lies
// under the opaque picture (64 K pixels) and the main menu bar's window
// background under the bar's own (33 K pixels); leaving out the whole canvas
// area's fill (228 K pixels, a test only: its pixels would change) took
// 1.4 ms off the swap (25 runs each in turns), so those 97 K pixels would
// take about 0.6 ms. The first frame's two textures (the fonts', filtered,
// and the canvas picture's, nearest) make two of the software driver's
// shader variants; the picture's filter is the pixels'. The splash's picture
// decoded after SDL_Init rather than before: SDL_Init 5 ms quicker, the
// launch no quicker (30 launches each in turns, load 8.8).
// Then the splash timed part by part inside a launch (main thread, wall and
// processor ms, medians of 40 launches in turns, own display, load 4.4):
// looking up the display's usable area and scaling the picture 3.7/0.6 (in
// eleven launches before, at load 6: the look-up 2.2/0.1, a wait on the X
// server that the same look-up for the main window, a moment later, did not
// meet, 0.09), making its window 1.3/0.6 (SDL waits for it to be mapped), the
// window's surface 0.25/0.14, the blit of RGBA into the window's format with
// blending 1.0/0.9, the copy to the X server 0.6/0.05 (SDL waits for it):
// 6.9/2.4 in all. Since: the usable area looked up once, right after SDL_Init,
// for the splash and the main window; the picture scaled to the nearest pixel
// straight into the window's surface in its pixel format (one pass, no blit, no
// buffer of its own; a window surface SDL makes anew is painted again): 3.0/1.7
// in all (making the window 1.1/0.5, the painting 1.0/1.0). The splash's pixels
// are the same (the root window compared with the build before, the splash
// raised, at 1024 x 768, scaled, and 1920 x 1080, not). Launches in turns with
// the build before, seven runs each at load 1.9-2.7: ratio 1.67, 1.52, 1.57,
// 1.61, 1.55, 1.50, 1.58 before (median 1.57), 1.56, 1.54, 1.50, 1.51, 1.54,
// 1.47, 1.61 after (median 1.54); cpu_ratio medians 1.47 and 1.44; median_s
// medians 0.162 and 0.158 s (the floor 0.100-0.109). Five each at load 3.1-4.1:
// ratio 1.51, 1.47, 1.64, 1.57, 1.57 before (median 1.57), 1.40, 1.43, 1.47,
// 1.45, 1.75 after (median 1.45); cpu_ratio medians 1.51 and 1.44. Five each at
// load 6.1-8.1: ratio medians 1.48 before and 1.51 after, cpu_ratio 1.42 and
// 1.49: the spread there is wider than the change (some 4 ms of waiting). Tried
// and dropped: the interface fonts' atlas begun after the splash is shown
// rather than before (40 launches each in turns, load 11.6-13.8: the main
// window made 68.2 and 71.5 ms after SDL_Init, the App started at 83.2 and 82.4
// ms). Counted in the first frame: 13 draw lists, 23 draw commands, 6,986
// triangles; no two commands in a row share their texture and clip rectangle,
// so merging commands would save no drawing call.
#include <SDL.h>
#include <SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/photo_file.h"
#include "render/renderer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string g_self;

// An empty SDL window with an OpenGL 3.3 context, as any SDL and OpenGL
// program makes it, asked for as the editor asks for its own: the same
// context attributes (core, forward-compatible, double-buffered, no depth or
// stencil buffer), the same size (1400 x 900 or the screen's usable part,
// whichever is smaller) and one swap a frame; false when either cannot be had.
bool OpenEmptyWindow(Uint32 flags, SDL_Window*& window, SDL_GLContext& context) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return false;
  qrl::RequestGlAttributes();
  SDL_Rect work{0, 0, 1400, 900};
  SDL_GetDisplayUsableBounds(0, &work);
  window = SDL_CreateWindow("Empty", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::min(1400, work.w),
                            std::min(900, work.h), SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | flags);
  context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (context) SDL_GL_SetSwapInterval(1);
  return context != nullptr;
}

void CloseEmptyWindow(SDL_Window* window, SDL_GLContext context) {
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
}

// The empty window: what any SDL and OpenGL program does before its first frame.
int RunEmptyWindow(const char* readyFile) {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  if (!OpenEmptyWindow(SDL_WINDOW_HIDDEN, window, context)) return 1;
  SDL_ShowWindow(window);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(window);
  std::ofstream(readyFile) << "ready\n";
  CloseEmptyWindow(window, context);
  return 0;
}

// The empty window redrawn `fps` times a second for `seconds`: the floor of
// playing an animation (bench/playback_bench.py).
int RunEmptyWindowLoop(double fps, double seconds) {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  if (!OpenEmptyWindow(0, window, context)) return 1;
  const uint64_t start = SDL_GetTicks64(), period = uint64_t(1000.0 / fps);
  for (uint64_t frame = 0;; ++frame) {
    const uint64_t due = start + frame * period;
    if (due > start + uint64_t(seconds * 1000)) break;
    SDL_Event e;
    while (SDL_WaitEventTimeout(&e, int(std::max<int64_t>(1, int64_t(due) - int64_t(SDL_GetTicks64()))))) {
    }
    const float shade = float(frame % 10) / 20.0f;
    glClearColor(0.2f + shade, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
  }
  CloseEmptyWindow(window, context);
  return 0;
}

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The processor time all of the process's threads have had so far, in seconds.
double ProcessorSeconds(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns / 1e9;
  }
  return total;
}

struct Launch {
  double seconds = -1;
  double processor = 0;
  long residentKb = 0;
};

// Starts argv with `env` added, and waits for `ready` to appear; the process
// is then ended (it closes itself after its first frame, or is told to).
// With `settle`, the resident memory is read once it has stayed the same for
// a second after the first frame (at most 20 seconds), and the process is
// then killed.
Launch TimeLaunch(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& ready,
                  bool settle = false) {
  std::error_code ec;
  fs::remove(ready, ec);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  for (const std::string& s : env) envText.push_back(s);
  std::vector<char*> envp, args;
  for (std::string& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = argv;
  for (std::string& s : argText) args.push_back(s.data());
  args.push_back(nullptr);
  Launch launch;
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return launch;
  const Clock::time_point limit = start + std::chrono::seconds(60);
  struct stat st {};
  int status = 0;
  bool exited = false;
  while (Clock::now() < limit) {
    if (stat(ready.c_str(), &st) == 0) {
      launch.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      launch.residentKb = ResidentKb(pid);
      launch.processor = ProcessorSeconds(pid);
      break;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (!exited && settle && launch.seconds >= 0) {
    const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
    Clock::time_point same = Clock::now();
    long last = launch.residentKb;
    while (Clock::now() < until && Clock::now() - same < std::chrono::seconds(1)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const long now = ResidentKb(pid);
      if (now != last) last = now, same = Clock::now();
    }
    launch.residentKb = last;
    kill(pid, SIGKILL);
  }
  if (!exited) {
    // Closing after one frame takes its own time, which is not the start's.
    const Clock::time_point grace = Clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > grace) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return launch;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_StartUp(benchmark::State& state) {
  const char* other = std::getenv("QRL_BENCH_EDITOR");
  const fs::path editor = other && *other ? fs::path(other) : fs::path(QRL_BUILD_DIR) / "app" / "quorel";
  if (!std::getenv("DISPLAY") || !fs::exists(editor)) {
    state.SkipWithError("needs a display and build/app/quorel");
    return;
  }
  const fs::path home = fs::temp_directory_path() / ("qrl-startup-" + std::to_string(getpid()));
  fs::create_directories(home);
  const fs::path ready = home / "ready";
  const std::vector<std::string> env{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                     "XDG_DATA_HOME=" + (home / "data").string(), "QUOREL_TEST_READY=" + ready.string(),
                                     "QUOREL_TEST_FRAMES=1", "QUOREL_MESSAGES=stderr"};
  std::vector<double> editorTimes, floorTimes, editorCpu, floorCpu;
  long editorKb = 0, floorKb = 0;
  for (auto _ : state) {
    const Launch f = TimeLaunch({g_self, "--empty-window", ready.string()}, env, ready);
    const Launch e = TimeLaunch({editor.string()}, env, ready);
    if (e.seconds < 0 || f.seconds < 0) {
      state.SkipWithError("a launch showed no frame");
      break;
    }
    floorTimes.push_back(f.seconds);
    editorTimes.push_back(e.seconds);
    floorCpu.push_back(f.processor);
    editorCpu.push_back(e.processor);
    editorKb = e.residentKb;
    floorKb = f.residentKb;
    state.SetIterationTime(e.seconds);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  if (editorTimes.empty()) return;
  state.counters["first_s"] = editorTimes.front();
  state.counters["floor_first_s"] = floorTimes.front();
  state.counters["first_ratio"] = editorTimes.front() / floorTimes.front();
  state.counters["median_s"] = Median(editorTimes);
  state.counters["floor_median_s"] = Median(floorTimes);
  state.counters["ratio"] = Median(editorTimes) / Median(floorTimes);
  state.counters["cpu_s"] = Median(editorCpu);
  state.counters["floor_cpu_s"] = Median(floorCpu);
  state.counters["cpu_ratio"] = Median(editorCpu) / Median(floorCpu);
  state.counters["rss_mb"] = double(editorKb) / 1024.0;
  state.counters["floor_rss_mb"] = double(floorKb) / 1024.0;
  state.counters["load"] = qrl::bench::LoadAverage();
}
BENCHMARK(BM_StartUp)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// The resident memory (VmRSS, as a system monitor shows it) that opening a
// 4096 x 4096 photo adds to the editor: the editor started on the photo
// against the editor started on nothing, each left until its memory stops
// changing (the memory it keeps ready is made by then). `ratio` is the
// difference over the photo's colours (4096 x 4096 x 4 bytes); medians of
// the iterations. Goal: ratio <= 1.3.
void BM_PhotoResident(benchmark::State& state) {
  const char* other = std::getenv("QRL_BENCH_EDITOR");
  const fs::path editor = other && *other ? fs::path(other) : fs::path(QRL_BUILD_DIR) / "app" / "quorel";
  if (!std::getenv("DISPLAY") || !fs::exists(editor)) {
    state.SkipWithError("needs a display and build/app/quorel");
    return;
  }
  const fs::path photo = qrl::bench::PhotoFile();
  const fs::path home = fs::temp_directory_path() / ("qrl-photo-rss-" + std::to_string(getpid()));
  fs::create_directories(home);
  const fs::path ready = home / "ready";
  const std::vector<std::string> env{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                     "XDG_DATA_HOME=" + (home / "data").string(), "QUOREL_TEST_READY=" + ready.string(),
                                     "QUOREL_MESSAGES=stderr"};
  std::vector<double> added, empty, opened;
  for (auto _ : state) {
    const Launch e = TimeLaunch({editor.string()}, env, ready, true);
    const Launch o = TimeLaunch({editor.string(), photo.string()}, env, ready, true);
    if (e.seconds < 0 || o.seconds < 0) {
      state.SkipWithError("a launch showed no frame");
      break;
    }
    empty.push_back(double(e.residentKb) / 1024.0);
    opened.push_back(double(o.residentKb) / 1024.0);
    added.push_back(double(o.residentKb - e.residentKb) * 1024.0);
    state.SetIterationTime(o.seconds);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  if (added.empty()) return;
  const double pixels = double(qrl::bench::kPhotoSide) * qrl::bench::kPhotoSide * 4;
  state.counters["empty_mb"] = Median(empty);
  state.counters["opened_mb"] = Median(opened);
  state.counters["added_mb"] = Median(added) / 1048576.0;
  state.counters["ratio"] = Median(added) / pixels;
  state.counters["load"] = qrl::bench::LoadAverage();
}
BENCHMARK(BM_PhotoResident)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--empty-window") == 0) return RunEmptyWindow(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--empty-window-loop") == 0)
    return RunEmptyWindowLoop(std::atof(argv[2]), std::atof(argv[3]));
  g_self = fs::canonical("/proc/self/exe").string();
  // Both start as a user's launch does: scripts/bench gives its programs the
  // C library's large-page setting, with which the editor would leave its
  // start's pages as they come.
  unsetenv("GLIBC_TUNABLES");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
