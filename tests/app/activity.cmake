# The activity view's append (app/ActivityView.cpp) on a real edit control with
# the program's own common controls.
kelvo_add_test(activity_view_tests
  SOURCES app/activity/ActivityViewTest.cpp
  LIBS kelvo_app_parts
  LABELS ui)
# The view is created with the themed common controls of KELVOimport.exe's manifest.
add_dependencies(activity_view_tests KELVOimport)
