#pragma once
// Filters as one part of the program: the Filter window on a canvas, its live
// preview (on the processor, in the background, or on the graphics card),
// Apply as one undo step, Repeat last filter and the recipes. It owns what
// the filter windows keep for the life of the program (app/filters/
// filter_state.h); the windows and the kinds' controls are drawn by
// panels/filters/.
#include <cstdint>

#include "app/filters/filter_state.h"
#include "filters/filter_engine.h"

namespace qrl {

class ModuleContext;
struct PaintTools;

class FilterModule {
 public:
  // Reaches the canvases, the status line, the background tasks and the
  // preview overlay through the context; reads the drawing colours and
  // whether a stroke is held.
  // Adds the built-in filters through the context (AddMenuFilters).
  FilterModule(ModuleContext& context, PaintTools& tools) : context_(context), tools_(tools) { AddMenuFilters(); }
  FilterModule(const FilterModule&) = delete;
  FilterModule& operator=(const FilterModule&) = delete;

  // The context, for the folder's helpers that take the module
  // (app/filters/filter_window.h, filter_controls.h, filter_recipes.h).
  ModuleContext& Context() const { return context_; }

  FilterWindowState state;  // the Filter window, its preview, Repeat and recipes

  // The built-in filters, one record each as a plugin's filter is
  // (ModuleContext::AddFilter), each at its submenu of the Image menu and in
  // that menu's order (app/filters/filter_menu.cpp).
  void AddMenuFilters();

  // The Filter window (app/filters/filter_window.cpp): opening it for a kind
  // on the active canvas after its start checks, closing it (dropping its
  // preview), and whether the filter goes to the palette.
  void OpenFilterWindow(int32_t kind);
  void CloseFilterWindow();
  bool FilterTargetsPalette() const;
  // Its preview (app/filters/filter_preview.cpp), brought up to date once a
  // frame.
  uint64_t FilterPreviewKey(bool withShowOriginal) const;
  FilterImage FilterWindowImage() const;
  void UpdateFilterPreview();
  void UpdateFilterPreviewInBackground();
  void ShowFilterPreviewOverlay();
  // Apply (app/filters/filter_apply.cpp): one palette or paint undo step.
  void ApplyCurrentFilter();
  // Recipes and Repeat (app/filters/filter_recipes.cpp). The look-up table
  // chooser is ChooseLutFile (app/filters/filter_recipes.h).
  void LoadRecipes();
  void SaveRecipes();
  void RepeatLastFilter(bool withOptions);

 private:
  ModuleContext& context_;
  PaintTools& tools_;
};

}  // namespace qrl
