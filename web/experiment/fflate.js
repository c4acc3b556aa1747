// fflate as the page's modules import it, for node's tests in the source tree: the build puts
// fflate's own ES module here in the page instead (web/CMakeLists.txt).
export * from '../vendor/node_modules/fflate/esm/browser.js';
