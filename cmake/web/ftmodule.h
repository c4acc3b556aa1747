/* FreeType's modules in the browser build: what draws TrueType outlines, in the order the
 * full build registers them. The page has only TrueType files, hinted by their own
 * instructions (FreeType's auto-hinter never takes those), so the drivers for other formats
 * are left out: a quarter of the program's code. */
FT_USE_MODULE(FT_Driver_ClassRec, tt_driver_class)
FT_USE_MODULE(FT_Module_Class, psnames_module_class)
FT_USE_MODULE(FT_Module_Class, sfnt_module_class)
FT_USE_MODULE(FT_Renderer_Class, ft_smooth_renderer_class)
FT_USE_MODULE(FT_Renderer_Class, ft_raster1_renderer_class)
