// The HTML-to-canvas renderer's own parts (its CommonJS modules under
// dist/lib), typed by the declarations the package ships under dist/types.
declare module 'html2canvas/dist/lib/core/cache-storage' {
  export * from 'html2canvas/dist/types/core/cache-storage';
}
declare module 'html2canvas/dist/lib/core/context' {
  export * from 'html2canvas/dist/types/core/context';
}
declare module 'html2canvas/dist/lib/css/layout/bounds' {
  export * from 'html2canvas/dist/types/css/layout/bounds';
}
declare module 'html2canvas/dist/lib/css/types/color' {
  export * from 'html2canvas/dist/types/css/types/color';
}
declare module 'html2canvas/dist/lib/dom/document-cloner' {
  export * from 'html2canvas/dist/types/dom/document-cloner';
}
declare module 'html2canvas/dist/lib/dom/element-container' {
  export * from 'html2canvas/dist/types/dom/element-container';
}
declare module 'html2canvas/dist/lib/dom/elements/li-element-container' {
  export * from 'html2canvas/dist/types/dom/elements/li-element-container';
}
declare module 'html2canvas/dist/lib/dom/elements/ol-element-container' {
  export * from 'html2canvas/dist/types/dom/elements/ol-element-container';
}
declare module 'html2canvas/dist/lib/dom/elements/select-element-container' {
  export * from 'html2canvas/dist/types/dom/elements/select-element-container';
}
declare module 'html2canvas/dist/lib/dom/elements/textarea-element-container' {
  export * from 'html2canvas/dist/types/dom/elements/textarea-element-container';
}
declare module 'html2canvas/dist/lib/dom/replaced-elements/canvas-element-container' {
  export * from 'html2canvas/dist/types/dom/replaced-elements/canvas-element-container';
}
declare module 'html2canvas/dist/lib/dom/replaced-elements/iframe-element-container' {
  export * from 'html2canvas/dist/types/dom/replaced-elements/iframe-element-container';
}
declare module 'html2canvas/dist/lib/dom/replaced-elements/image-element-container' {
  export * from 'html2canvas/dist/types/dom/replaced-elements/image-element-container';
}
declare module 'html2canvas/dist/lib/dom/replaced-elements/input-element-container' {
  export * from 'html2canvas/dist/types/dom/replaced-elements/input-element-container';
}
declare module 'html2canvas/dist/lib/dom/replaced-elements/svg-element-container' {
  export * from 'html2canvas/dist/types/dom/replaced-elements/svg-element-container';
}
declare module 'html2canvas/dist/lib/dom/text-container' {
  export * from 'html2canvas/dist/types/dom/text-container';
}
declare module 'html2canvas/dist/lib/render/canvas/canvas-renderer' {
  export * from 'html2canvas/dist/types/render/canvas/canvas-renderer';
}
