# JUCE writes the LV2 description by loading the freshly built plug-in in a helper
# program. Loading constructs the processor, which touches the user's preset and
# log folders; our own helper points HOME and XDG_CONFIG_HOME at the build tree
# first so a build never writes into the builder's real folders.
if(NOT TARGET juce_lv2_helper AND NOT APPLE)
    get_target_property(_klavorin_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    add_executable(juce_lv2_helper
        "${_klavorin_juce_modules}/juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/../tools/Lv2HelperHome.cpp")
    target_compile_features(juce_lv2_helper PRIVATE cxx_std_17)
    target_compile_definitions(juce_lv2_helper PRIVATE
        KLAVORIN_HELPER_HOME="${CMAKE_BINARY_DIR}/lv2-helper-home")
    target_link_libraries(juce_lv2_helper PRIVATE ${CMAKE_DL_LIBS})
    set(THREADS_PREFER_PTHREAD_FLAG ON)
    find_package(Threads REQUIRED)
    target_link_libraries(juce_lv2_helper PRIVATE Threads::Threads)
endif()
