declare module "pdfmake/build/pdfmake" {
  interface DocumentPdf {
    getBase64(rappel: (base64: string) => void): void;
    getStream(): unknown;
  }
  const pdfMake: {
    createPdf(
      definition: Record<string, unknown>,
      dispositions?: unknown,
      polices?: Record<string, Record<string, string>>,
      vfs?: Record<string, string>,
    ): DocumentPdf;
  };
  export default pdfMake;
}
declare module "pdfmake/build/vfs_fonts" {
  const vfs: Record<string, string>;
  export default vfs;
}
