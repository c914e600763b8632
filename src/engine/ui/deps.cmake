set(sub_deps_ui deps_stb lh_engine_render)
