// The preview and batch dialogs' own texts in the three interface languages
// (the message catalogue holds the rest).
import { defineTexts } from '../../i18n/texts';

export const PREVIEW_TEXTS = defineTexts({
  en: {
    paperA4: 'A4 · 210 × 297 mm',
    paperLetter: 'Letter · 8.5 × 11 in',
    frameTitle: 'Preview of {number}',
    engineFallback: 'This design could not be turned into a PDF here, so the PDF uses Tallowen’s standard layout.',
    previewNamed: 'Preview {number}',
    progressLabel: 'PDF files created',
    closeBatch: 'Close PDF export',
    templatesFailed: 'Templates could not be loaded.',
    making: 'Making the PDF: page {done} of {total}…',
  },
  'zh-CN': {
    paperA4: 'A4 · 210 × 297 毫米',
    paperLetter: 'Letter · 8.5 × 11 英寸',
    frameTitle: '{number} 的预览',
    engineFallback: '此设计无法在此处生成 PDF，因此 PDF 使用 Tallowen 的标准版式。',
    previewNamed: '预览{number}',
    progressLabel: '已创建的 PDF 文件',
    closeBatch: '关闭 PDF 导出',
    templatesFailed: '无法加载模板。',
    making: '正在生成 PDF：第 {done} 页，共 {total} 页…',
  },
  'ms-MY': {
    paperA4: 'A4 · 210 × 297 mm',
    paperLetter: 'Letter · 8.5 × 11 in',
    frameTitle: 'Pratonton {number}',
    engineFallback: 'Reka bentuk ini tidak dapat dijadikan PDF di sini, jadi PDF menggunakan susun atur standard Tallowen.',
    previewNamed: 'Pratonton {number}',
    progressLabel: 'Fail PDF yang dicipta',
    closeBatch: 'Tutup eksport PDF',
    templatesFailed: 'Templat tidak dapat dimuatkan.',
    making: 'Menjana PDF: halaman {done} daripada {total}…',
  },
});
