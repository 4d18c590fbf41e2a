// The alerts a screen states a failure with: the page's, above its content,
// and a form's, beside its fields.
/** The page's alert for a failed load or action; nothing when there is none. */
export function PageError({ message }: { message: string | null }) {
  if (message === null || message === '') return null;
  return (
    <p className="page-error" role="alert">
      {message}
    </p>
  );
}

/** A form's alert for a failed save or load; nothing when there is none. */
export function FormError({ message }: { message: string | null }) {
  if (message === null) return null;
  return (
    <p className="form-error" role="alert">
      {message}
    </p>
  );
}
